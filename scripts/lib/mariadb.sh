# Starts and stops a throw-away MariaDB server for the database tests.
# The server listens on 127.0.0.1 only, on a free port, with its data and socket in a
# temporary folder; the tests find it through the ZOK_TEST_MARIADB_* variables.
# Set ZOK_TEST_MARIADB=skip to run without it (the server tests then skip).

zok_mariadb_dir=""
zok_mariadb_pid=""

zok_port_in_use() {
    (exec 3<>"/dev/tcp/127.0.0.1/$1") 2>/dev/null
}

start_test_mariadb() {
    if [ "${ZOK_TEST_MARIADB:-}" = "skip" ]; then
        echo "MariaDB tests skipped (ZOK_TEST_MARIADB=skip)"
        return 0
    fi
    local installdb mariadbd client
    installdb=$(command -v mariadb-install-db || command -v mysql_install_db || true)
    mariadbd=$(command -v mariadbd || echo /usr/sbin/mariadbd)
    client=$(command -v mariadb || command -v mysql || true)
    if [ -z "$installdb" ] || [ ! -x "$mariadbd" ] || [ -z "$client" ]; then
        echo "MariaDB server not installed: run scripts/install-deps" >&2
        return 1
    fi

    zok_mariadb_dir=$(mktemp -d /tmp/zok-mariadb.XXXXXX)
    local user
    user=$(id -un)
    "$installdb" --no-defaults --datadir="$zok_mariadb_dir/data" --user="$user" \
        --auth-root-authentication-method=socket --skip-test-db --skip-name-resolve --force >"$zok_mariadb_dir/install.log" 2>&1 || {
        cat "$zok_mariadb_dir/install.log" >&2
        return 1
    }

    local port
    port=$((20000 + RANDOM % 20000))
    while zok_port_in_use "$port"; do port=$((port + 1)); done

    "$mariadbd" --no-defaults --datadir="$zok_mariadb_dir/data" --user="$user" \
        --bind-address=127.0.0.1 --port="$port" --socket="$zok_mariadb_dir/mysqld.sock" \
        --pid-file="$zok_mariadb_dir/mysqld.pid" --skip-name-resolve \
        --innodb-buffer-pool-size=64M --log-error="$zok_mariadb_dir/error.log" &
    zok_mariadb_pid=$!

    local i
    for i in $(seq 1 100); do
        if "$client" --no-defaults --socket="$zok_mariadb_dir/mysqld.sock" -u root -e "SELECT 1" >/dev/null 2>&1; then
            break
        fi
        if ! kill -0 "$zok_mariadb_pid" 2>/dev/null; then
            cat "$zok_mariadb_dir/error.log" >&2
            return 1
        fi
        sleep 0.2
    done

    "$client" --no-defaults --socket="$zok_mariadb_dir/mysqld.sock" -u root <<SQL
CREATE DATABASE zoktest CHARACTER SET utf8mb4;
CREATE USER 'zok'@'127.0.0.1' IDENTIFIED BY 'zoktest';
CREATE USER 'zok'@'localhost' IDENTIFIED BY 'zoktest';
GRANT ALL PRIVILEGES ON *.* TO 'zok'@'127.0.0.1';
GRANT ALL PRIVILEGES ON *.* TO 'zok'@'localhost';
FLUSH PRIVILEGES;
SQL

    export ZOK_TEST_MARIADB_HOST=127.0.0.1
    export ZOK_TEST_MARIADB_PORT="$port"
    export ZOK_TEST_MARIADB_SOCKET="$zok_mariadb_dir/mysqld.sock"
    export ZOK_TEST_MARIADB_USER=zok
    export ZOK_TEST_MARIADB_PASSWORD=zoktest
    export ZOK_TEST_MARIADB_DATABASE=zoktest
    echo "MariaDB test server on 127.0.0.1:$port"
}

stop_test_mariadb() {
    if [ -n "$zok_mariadb_pid" ]; then
        kill "$zok_mariadb_pid" 2>/dev/null || true
        wait "$zok_mariadb_pid" 2>/dev/null || true
        zok_mariadb_pid=""
    fi
    if [ -n "$zok_mariadb_dir" ]; then
        rm -rf "$zok_mariadb_dir"
        zok_mariadb_dir=""
    fi
}
