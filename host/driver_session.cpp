/*
 * Loads a driver module, starts it through DALInit and runs its database functions over sessions.
 * The constructor goes from module to start-up record to entry points to a first session, and
 * stops at the first step that fails, leaving the reason in error_. Requests pass through Call,
 * which hands back a result block that the caller must unlock and free. Destruction undoes the
 * steps in reverse.
 */
#include "driver_session.h"

#include <cstring>

#include "module.h"
#include "nfolio/services.h"

namespace {

// Entry addresses sit unaligned after the six leading bytes, so they are copied out, not read
// through a pointer. With 8-byte pointers, entry 1 starts at 6 + 8 * 2 = 22.
template <typename Routine>
Routine EntryAt(const DriverRecord& info, std::size_t n) {
    Routine routine = nullptr;
    std::memcpy(&routine, info.bytes + DriverRecordEntryOffset(n), sizeof routine);
    return routine;
}

// Consumes the handle: the block is read while locked, then unlocked and freed, even if no list
// came of it. A zero handle means there is no block to release.
std::optional<nfolio::List> TakeResultBlock(std::uint32_t handle, std::uint32_t length) {
    if (handle == 0)
        return std::nullopt;
    const auto* data = static_cast<const unsigned char*>(HostMemLock(handle));
    std::optional<nfolio::List> list;
    if (data != nullptr)
        list = nfolio::ReadList(data, length);
    HostMemUnlock(handle);
    HostMemFree(handle);
    return list;
}

}  // namespace

DriverSession::DriverSession(const std::string& driverPath) {
    std::string loadError;
    module_ = LoadModule(driverPath, loadError);
    if (module_ == nullptr) {
        error_ = "cannot load the driver: " + loadError;
        return;
    }
    auto init = reinterpret_cast<InitRoutine>(ModuleRoutine(module_, "DALInit"));
    if (init == nullptr) {
        error_ = "the driver module has no DALInit";
        return;
    }
    // The module handle must be in the record before init runs, because DALInit receives it there.
    std::memcpy(info_.bytes + DRIVER_RECORD_MODULE_OFFSET, &module_, sizeof module_);
    if (const std::uint16_t status = init(&info_); status != 0) {
        error_ = "the driver did not start (status " + std::to_string(status) + ")";
        return;
    }
    // The entry points are taken only once DALInit has succeeded, as it is the driver that fills
    // them in.
    term_ = EntryAt<TermRoutine>(info_, 1);
    open_ = EntryAt<OpenRoutine>(info_, 2);
    close_ = EntryAt<CloseRoutine>(info_, 3);
    setContext_ = EntryAt<SetContextRoutine>(info_, 4);
    perform_ = EntryAt<PerformRoutine>(info_, 5);
    // On failure session_ returns to 0, so ready() is false whatever the driver wrote there. term_
    // is already set, so the destructor still shuts the driver down.
    if (const std::uint16_t status = open_(0, &session_); status != 0) {
        session_ = 0;
        error_ = "the driver opened no session (status " + std::to_string(status) + ")";
    }
}

// The order matters: the close and term routines lie inside the module, so it is unloaded last.
// The null checks cover a constructor that stopped early.
DriverSession::~DriverSession() {
    Close();
    if (term_ != nullptr)
        term_(&info_);
    if (module_ != nullptr)
        UnloadModule(module_);
}

std::uint16_t DriverSession::Close() {
    if (session_ == 0)
        return 0;
    const std::uint16_t status = CloseSession(session_);
    // Clearing the identifier makes a second Close, such as the destructor's, do nothing and
    // answer 0.
    session_ = 0;
    return status;
}

std::uint16_t DriverSession::SetInteractive(bool interactive) {
    return SetInteractive(session_, interactive);
}

// Needs a started driver, since open_ is null until then. The caller closes the session it gets;
// the destructor closes only session_.
std::uint16_t DriverSession::OpenSession(SessionIdentifier& session) {
    return open_(0, &session);
}

std::uint16_t DriverSession::CloseSession(SessionIdentifier session) {
    return close_(0, session);
}

std::uint16_t DriverSession::SetInteractive(SessionIdentifier session, bool interactive) {
    return setContext_(0, session, 0, 0, 0, interactive ? 1 : 0);
}

// Builds two parallel arrays, one length and one address per parameter. The addresses point into
// params, which must therefore stay unchanged during the call.
std::uint16_t DriverSession::Call(SessionIdentifier session, std::uint32_t function,
                                  const std::vector<nfolio::Bytes>& params, std::uint32_t& handle,
                                  std::uint32_t& length) {
    std::vector<std::uint32_t> lengths;
    std::vector<const unsigned char*> values;
    lengths.reserve(params.size());
    values.reserve(params.size());
    for (const auto& param : params) {
        lengths.push_back(static_cast<std::uint32_t>(param.size()));
        values.push_back(param.data());
    }
    // Zeroed first, so a driver that sets neither output is seen as having returned no block.
    handle = 0;
    length = 0;
    return perform_(0, session, function, static_cast<std::uint32_t>(params.size()), lengths.data(),
                    values.data(), &handle, &length);
}

PerformResult DriverSession::Perform(std::uint32_t function,
                                     const std::vector<nfolio::Bytes>& params) {
    return Perform(session_, function, params);
}

PerformResult DriverSession::Perform(SessionIdentifier session, std::uint32_t function,
                                     const std::vector<nfolio::Bytes>& params) {
    std::uint32_t handle = 0;
    PerformResult result;
    result.status = Call(session, function, params, handle, result.length);
    result.block = handle != 0;
    // The block is taken whatever the status, so that a failed request releases it too; its list
    // is kept only on status 0.
    auto list = TakeResultBlock(handle, result.length);
    if (result.status == 0)
        result.list = std::move(list);
    return result;
}

std::uint16_t DriverSession::PerformCounted(std::uint32_t function,
                                            const std::vector<nfolio::Bytes>& params,
                                            std::uint32_t& entries) {
    std::uint32_t handle = 0;
    std::uint32_t length = 0;
    const std::uint16_t status = Call(session_, function, params, handle, length);
    entries = 0;
    if (handle == 0)
        return status;
    const auto* data = static_cast<const unsigned char*>(HostMemLock(handle));
    // The count is the 16-bit little-endian number in bytes 2 and 3: 0x2C, 0x01 gives 44 + 256 =
    // 300. A block shorter than 4 bytes counts as 0 entries.
    if (data != nullptr && length >= 4)
        entries = static_cast<std::uint32_t>(data[2] | (data[3] << 8));
    HostMemUnlock(handle);
    HostMemFree(handle);
    return status;
}

std::string DriverSession::CatalogueText(std::uint32_t entry) const {
    char text[256] = "";
    if (HostLoadString(module_, entry, text, sizeof text) == 0)
        return "";
    return text;
}
