/*
 * Registers the executable's URL protocol, makes the executable's folder the working directory,
 * then runs a 1920 by 1080 application until it returns.
 */
#include "AppDelegate.h"

#include "platform/ApplicationPlatform.h"

int main(int /*argc*/, char** /*argv*/) {
    const std::string executable = tarvo2d::application_platform::executablePath();
    registerUrlProtocol(executable);
    tarvo2d::application_platform::setWorkingDirectory(executableDirectory(executable));
    {
        AppDelegate app(1920, 1080);
        app.run();
    }
    return 0;
}
