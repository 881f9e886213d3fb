// The file whose compile makes the tests' precompiled header (test_header in
// tests/CMakeLists.txt); it holds nothing of its own.
