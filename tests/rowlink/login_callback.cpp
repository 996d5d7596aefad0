// The test program's DALCallBack: the library finds it in the driver module
// it was given, the test program itself, and it answers as the test says.
#include <cstring>

#include "rowlink_test.h"

LoginScript& Login() {
    static LoginScript script;
    return script;
}

extern "C" ROWLINK_EXPORT std::uint32_t ROWLINK_CALL DALCallBack(std::uint32_t, std::uint32_t,
                                                                 std::uint32_t message,
                                                                 std::uint32_t,
                                                                 RowlinkLoginReply* reply) {
    LoginScript& script = Login();
    ++script.calls;
    script.lastMessage = message;
    std::memset(reply, 0, sizeof *reply);
    if (script.answer == ROWLINK_OK) {
        std::strncpy(reply->userId, script.userId.c_str(), sizeof reply->userId - 1);
        std::strncpy(reply->password, script.password.c_str(), sizeof reply->password - 1);
    }
    return script.answer;
}
