// lv_instance_sender FOLDER NAME TIMEOUT_MS [ARG...]: hands the arguments to the running
// instance and exits with the answer's byte (0: no answer).
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/ipc/single_instance.h"

int main(int argc, char** argv) {
    if (argc < 4) return 100;
    const std::vector<std::string> args(argv + 4, argv + argc);
    return static_cast<int>(platform::ipc::SingleInstance::SendToRunning(argv[1], argv[2], args, std::atoi(argv[3])));
}
