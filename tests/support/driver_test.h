// The fixture of the driver's unit tests: a clean host environment, the
// host's message routine captured, the driver's module set to the test
// program (whose resources are the driver's), and a check that no host
// handle is left when the test ends.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "message_capture.h"
#include "nfolio/host_values.h"

// The bytes of a result block the driver handed over; the block is then
// released, as a host releases it. An empty vector for handle 0.
nfolio::Bytes TakeResultBlock(std::uint32_t handle, std::uint32_t size);

class DriverTest : public ::testing::Test {
  public:
    // Messages the host's routine received, in order.
    static std::vector<HostMessage>& Messages();
    static std::uint32_t Beeps();

  protected:
    void SetUp() override;
    void TearDown() override;
};
