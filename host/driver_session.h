// Loads the driver module as the desktop host does and runs database
// functions through it: start-up, one session, one request at a time, and
// shut-down when the session object goes away.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "driver_interface.h"
#include "nfolio/host_values.h"

struct PerformResult {
    std::uint16_t status = 0;          // the value the driver returned
    std::optional<nfolio::List> list;  // the list when status is 0
    bool block = false;                // whether the driver returned a result block
    std::uint32_t length = 0;          // the length the driver gave for it
};

class DriverSession {
  public:
    // Loads driverPath and starts the driver; error() says why when it fails.
    explicit DriverSession(const std::string& driverPath);
    ~DriverSession();
    DriverSession(const DriverSession&) = delete;
    DriverSession& operator=(const DriverSession&) = delete;

    bool ready() const { return session_ != 0; }
    const std::string& error() const { return error_; }

    // States whether the user may be addressed (prompts and message boxes).
    std::uint16_t SetInteractive(bool interactive);

    // Runs one database function; the result block is read and released.
    PerformResult Perform(std::uint32_t function, const std::vector<nfolio::Bytes>& params);

    // The same on a session of the caller's own, for a host that opens
    // further sessions (from several threads, say): DALOpen, DALClose,
    // DALSetContext and DALPerform on it, each answering the driver's status.
    std::uint16_t OpenSession(SessionIdentifier& session);
    std::uint16_t CloseSession(SessionIdentifier session);
    std::uint16_t SetInteractive(SessionIdentifier session, bool interactive);
    PerformResult Perform(SessionIdentifier session, std::uint32_t function,
                          const std::vector<nfolio::Bytes>& params);

    // Runs one database function and answers its status, with entries set
    // to the entry count of the list it returned; the block is released
    // without its entries being read, so that a measurement charges nothing
    // of the reading to the driver.
    std::uint16_t PerformCounted(std::uint32_t function, const std::vector<nfolio::Bytes>& params,
                                 std::uint32_t& entries);

    // Entry number of the driver's own catalogue; "" when it has none.
    std::string CatalogueText(std::uint32_t entry) const;

    // Closes the session ahead of shut-down; the driver's status, or 0 when
    // no session was open. The driver stays started until destruction.
    std::uint16_t Close();

    // The loaded driver module, for reading its resources; null when it
    // could not be loaded.
    void* module() const { return module_; }

  private:
    // Calls the driver's DALPerform on session; handle and length receive
    // its result block, now the caller's.
    std::uint16_t Call(SessionIdentifier session, std::uint32_t function,
                       const std::vector<nfolio::Bytes>& params, std::uint32_t& handle,
                       std::uint32_t& length);

    void* module_ = nullptr;
    DriverRecord info_{};
    SessionIdentifier session_ = 0;
    std::string error_;
    TermRoutine term_ = nullptr;
    OpenRoutine open_ = nullptr;
    CloseRoutine close_ = nullptr;
    SetContextRoutine setContext_ = nullptr;
    PerformRoutine perform_ = nullptr;
};
