// A synchronisation library that only answers: every initialise export reports "not ready"
// and the window exports do nothing. The start benchmark measures the checklist program with
// it beside the real library, so the library's own start-up shows as the difference.

#include <cstdint>

#define ZOK_EXPORT extern "C" __attribute__((visibility("default")))

namespace {
struct Record
{
    void *Code;
    void *Data;
};
} // namespace

ZOK_EXPORT void CreateCallback(std::int32_t, const char16_t *) { }
ZOK_EXPORT std::int32_t ShowFormModal(std::int32_t)
{
    return 0;
}
ZOK_EXPORT void ShowForm(std::int32_t) { }
ZOK_EXPORT std::uint8_t Initialise(void *, std::int32_t, std::int32_t, std::int32_t, std::uint8_t,
    const Record *, const Record *, const Record *)
{
    return 0;
}
ZOK_EXPORT std::uint8_t InitialiseV4(void *, std::uint8_t, std::int32_t, std::int32_t, std::int32_t,
    std::uint8_t, const Record *, const Record *, const Record *, std::uint8_t, std::uint8_t,
    const Record *, const Record *)
{
    return 0;
}
ZOK_EXPORT void Finalize() { }
