// The three console tests of drawing_benchmark and the placing of their results.
#pragma once

#include <cstdint>

// Gives every program-wide variable its start value.
void set_start_values();

// The workloads, each run in full on the program-wide variables: int_count up to 1000000001,
// float_count past 1000000 in steps of 0.001, and string_round passes of ten assignments to
// text_value (string_round is set to 0 first).
void run_int_test();
void run_float_test();
void run_string_test();

// Column where a console test's duration starts so that its last digit stands in column 73.
// The duration is shown as an unsigned number.
int duration_column(int64_t duration_ms);
