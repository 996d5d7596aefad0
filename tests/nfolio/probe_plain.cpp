// A library without an entry routine, for the host runtime's loader tests.
extern "C" __attribute__((visibility("default"))) int ProbeValue() {
    return 7;
}
