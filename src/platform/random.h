// Random numbers.
#pragma once

// A uniform random integer from low to high, both included. Seeded by the platform at first
// use, so the numbers differ from run to run.
int random_int(int low, int high);
