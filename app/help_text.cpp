#include "app/help_text.h"

#include "pc/platform.h"

void print_help()
{
    // Words as the program has always shown them, "ojbect" and "off\on" included;
    // the help leaves out +, - and *, which work all the same.
    console_print("3D Tumbleton Rotation Demo\n");
    console_print("(C) 2026 the Tumbleton authors: compiled on %s %s\n\n", __TIME__, __DATE__);
    console_print("Turn Numlock on\n");
    console_print("Arrow keys\tRotate\n");
    console_print("8\tMove ojbect up\n");
    console_print("2\tMove ojbect down\n");
    console_print("4\tMove ojbect left\n");
    console_print("6\tMove ojbect right\n");
    console_print("1\tRotate Z-axis left\n");
    console_print("3\tRotate Z-axis right\n");
    console_print("7\tScale back\n");
    console_print("9\tScale forward\n");
    console_print("5\tInc colors\n");
    console_print("0\tReset\n");
    console_print("Del\tTurn demo control off\\on\n");
    console_print("Esc\tQuit\n");
    console_print("\n");
    console_print("Press any key to continue...\n");
}
