// A library with an entry routine, for the host runtime's loader tests.
extern "C" __attribute__((visibility("default"))) int AccessEntry() {
    return 4585;
}
