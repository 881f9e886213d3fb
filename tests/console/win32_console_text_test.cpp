// Output failures of the Windows consoles' text writing, below what the programs show under
// Wine: the first failed write is kept through later ones, and the closing message names the
// program and the system's reason. (The programs' own runs with a full disk and a closed
// standard output are tested from the Linux build.)
#include <gtest/gtest.h>

#include <string>

#include "console_text.h"

namespace {

std::string read_all(HANDLE pipe) {
  std::string text;
  char buffer[512];
  DWORD got = 0;
  while (ReadFile(pipe, buffer, sizeof buffer, &got, nullptr) && got > 0) text.append(buffer, got);
  return text;
}

TEST(console_text_output_error, keeps_the_first_failed_write_and_reports_it) {
  // Wine shows the Linux file system as drive Z:, its /dev/full a disk that is always full.
  HANDLE full = CreateFileW(L"Z:\\dev\\full", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                            nullptr, OPEN_EXISTING, 0, nullptr);
  if (full == INVALID_HANDLE_VALUE) GTEST_SKIP() << "no always-full device here (not Wine)";

  wchar_t folder[MAX_PATH], path[MAX_PATH];
  ASSERT_NE(GetTempPathW(MAX_PATH, folder), 0u);
  ASSERT_NE(GetTempFileNameW(folder, L"ct", 0, path), 0u);
  HANDLE file = CreateFileW(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                            FILE_FLAG_DELETE_ON_CLOSE, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);

  console_text_write(file, "ok", 2);
  EXPECT_EQ(console_text_output_error(), 0u) << "a write that reached its file";

  console_text_write(full, "Test 1", 6);
  EXPECT_EQ(console_text_output_error(), static_cast<DWORD>(ERROR_DISK_FULL));

  // Later failures and successes leave the first failure as it is.
  console_text_write(nullptr, "Test 2", 6);
  console_text_write(INVALID_HANDLE_VALUE, "Test 3", 6);
  console_text_write(file, "ok", 2);
  EXPECT_EQ(console_text_output_error(), static_cast<DWORD>(ERROR_DISK_FULL));
  CloseHandle(file);
  CloseHandle(full);

  HANDLE read_end = nullptr, write_end = nullptr;
  ASSERT_TRUE(CreatePipe(&read_end, &write_end, nullptr, 0));
  console_text_report_error(write_end, "drawing_benchmark", console_text_output_error());
  CloseHandle(write_end);
  std::string message = read_all(read_end);
  CloseHandle(read_end);
  EXPECT_EQ(message.rfind("drawing_benchmark: the results could not be written (", 0), 0u)
      << message;
  EXPECT_EQ(message.find("error 112"), std::string::npos) << "no reason in words: " << message;
  EXPECT_EQ(message.substr(message.size() - 3), ")\r\n") << message;

  // No standard error at all: nothing to say it on, and nothing goes wrong.
  console_text_report_error(nullptr, "drawing_benchmark", ERROR_DISK_FULL);
  console_text_report_error(INVALID_HANDLE_VALUE, "drawing_benchmark", ERROR_DISK_FULL);
}

}  // namespace
