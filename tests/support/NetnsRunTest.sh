#!/bin/sh
# Tests of scripts/lib/netns-run with stand-ins for unshare, id and ip on the PATH: which
# namespace it asks for as root and as another user, that a test listing runs without one,
# and that a refused namespace fails the command with its cause and never starts it.
#   NetnsRunTest.sh <path of netns-run>
set -u
runner=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/bin"
log="$work/log"
export NETNS_TEST_LOG="$log"

# unshare: logs its option; refuses with util-linux's message when NETNS_TEST_REFUSE is set,
# otherwise runs the rest of its arguments (the namespace is only pretended).
cat >"$work/bin/unshare" <<'EOF'
#!/bin/sh
echo "unshare $1" >>"$NETNS_TEST_LOG"
if [ -n "${NETNS_TEST_REFUSE:-}" ]; then
    echo "unshare: unshare failed: Operation not permitted" >&2
    exit 1
fi
shift
exec "$@"
EOF
cat >"$work/bin/id" <<'EOF'
#!/bin/sh
echo "${NETNS_TEST_UID:-1000}"
EOF
# ip: lists NETNS_TEST_LINKS interfaces (1: only loopback) and logs every change.
cat >"$work/bin/ip" <<'EOF'
#!/bin/sh
if [ "$1" = -o ]; then
    i=0
    while [ "$i" -lt "${NETNS_TEST_LINKS:-1}" ]; do
        i=$((i + 1))
        echo "$i: if$i: <LOOPBACK> mtu 65536"
    done
    exit 0
fi
echo "ip $*" >>"$NETNS_TEST_LOG"
EOF
cat >"$work/bin/program" <<'EOF'
#!/bin/sh
echo "program $*" >>"$NETNS_TEST_LOG"
echo "program ran"
EOF
chmod +x "$work/bin/"*
PATH="$work/bin:$PATH"

failures=0
fail() { echo "FAILED: $case_name: $*"; failures=$((failures + 1)); }

# run <case name> <uid> <refuse> <links> <arguments...>: runs netns-run, keeps its status,
# standard output and error in $status, $out, $err, its stand-ins' calls in $calls.
run() {
    case_name=$1 NETNS_TEST_UID=$2 NETNS_TEST_REFUSE=$3 NETNS_TEST_LINKS=$4
    export NETNS_TEST_UID NETNS_TEST_REFUSE NETNS_TEST_LINKS
    shift 4
    : >"$log"
    "$runner" "$@" >"$work/out" 2>"$work/err"
    status=$?
    out=$(cat "$work/out") err=$(cat "$work/err") calls=$(cat "$log")
}
contains() { case "$1" in *"$2"*) return 0 ;; esac; return 1; }

# Each row: name, uid, refuse, links, the namespace option expected (or "none").
while read -r name uid refuse links option; do
    [ "$refuse" = - ] && refuse=
    run "$name" "$uid" "$refuse" "$links" program --gtest_filter=Suite.Case
    if [ -n "$refuse" ]; then
        [ "$status" = 1 ] || fail "status $status, expected 1"
        contains "$err" "cannot make a private network namespace (unshare $option: unshare: unshare failed: Operation not permitted)" \
            || fail "the refusal names no cause: $err"
        contains "$err" "not started: program" || fail "does not say the command was not started: $err"
        contains "$calls" "program" && fail "the program ran outside a namespace"
    elif [ "$links" != 1 ]; then
        [ "$status" = 1 ] || fail "status $status, expected 1"
        contains "$err" "no private network namespace" || fail "no refusal: $err"
        contains "$calls" "ip link" && fail "changed a namespace that is not its own: $calls"
        contains "$calls" "program" && fail "the program ran in a shared namespace"
    else
        [ "$status" = 0 ] || fail "status $status: $err"
        [ "$out" = "program ran" ] || fail "output '$out'"
        contains "$calls" "ip link set lo up" || fail "loopback not brought up: $calls"
        contains "$calls" "ip link set lo multicast on" || fail "multicast not switched on: $calls"
        contains "$calls" "ip route add 224.0.0.0/4 dev lo" || fail "no multicast route: $calls"
        contains "$calls" "program --gtest_filter=Suite.Case" || fail "program not run with its arguments: $calls"
    fi
    contains "$calls" "unshare $option" || fail "unshare not asked with $option: $calls"
    contains "$calls" "unshare -r" && [ "$option" = -n ] && fail "root asked for a user namespace: $calls"
done <<'EOF'
root-plain-namespace 0 - 1 -n
user-user-namespace 1000 - 1 -rn
root-refused 0 yes 1 -n
user-refused 1000 yes 1 -rn
not-our-namespace 0 - 2 -n
EOF

# A listing runs without a namespace, also where none can be made, so ctest lists every test.
for uid in 0 1000; do
    run "listing-as-$uid" "$uid" yes 1 program --gtest_list_tests --gtest_filter=A.*
    [ "$status" = 0 ] || fail "status $status: $err"
    [ "$out" = "program ran" ] || fail "output '$out'"
    contains "$calls" "unshare" && fail "asked for a namespace to list: $calls"
    contains "$calls" "program --gtest_list_tests --gtest_filter=A.*" || fail "program not run with its arguments: $calls"
done

run "no-arguments" 0 - 1
[ "$status" = 2 ] || fail "status $status, expected 2"
contains "$err" "usage" || fail "no usage line: $err"

[ "$failures" = 0 ] && echo "netns-run: all cases passed"
[ "$failures" = 0 ]
