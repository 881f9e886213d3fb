// The last step of the program: a platform layer that holds something the system does not
// free by itself at exit (the window system's connection, windows, shared images) registers
// one step that releases it. The console's end_program runs that step before it gives the
// console back, so the console layer needs to know nothing of the window layer.
#pragma once

// Registers the release step; a later registration replaces an earlier one. nullptr removes it.
void register_release_step(void (*step)());

// Runs the registered step once and forgets it; with none registered it does nothing.
void run_release_step();
