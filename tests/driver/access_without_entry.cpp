// A data-access library that exports no entry routine.
extern "C" __attribute__((visibility("default"))) int AccessLibraryVersion() {
    return 1;
}
