// tumbleton: the 3D rotation demo. The options only choose how the PC under it
// is provided; the demo itself takes no arguments.
#include "app/demo.h"
#include "launch/launch.h"

int main(int argc, char** argv)
{
    int status = 0;
    if (!platform_open(argc, argv, &status)) {
        return status;
    }
    return platform_close(run_demo());
}
