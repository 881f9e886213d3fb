// The program session on Windows (program_session.h): the program in a console of its own, read
// by console_reader.exe; and what only Windows has: why a start failed in the system's words,
// the program's job with its processor time and peak memory, the screen reader's own state,
// and the seams its tests turn.
#pragma once

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <string>
#include <vector>

#include "program_session.h"

class console_session final : public program_session {
 public:
  // cols x rows: what the caller is prepared to read; the program sizes its console itself.
  console_session(int cols, int rows);
  ~console_session() override;
  console_session(const console_session&) = delete;
  console_session& operator=(const console_session&) = delete;

  // Starts argv[0] in a new console, together with everything it starts in one job that ends
  // when this session does. False when the program or the screen reader could not be started,
  // or could not be put in its job (then nothing of it runs); start_error() says why, in the
  // system's words. After a start that succeeded only on a later try (under Wine, see
  // console_session.cpp), start_error() names the failed tries.
  bool start(const std::vector<std::string>& argv,
             const std::vector<std::string>& env = {}) override;
  const std::string& start_error() const;

  // Return for "\r" or "\n", the character's own key otherwise. False when the console was not
  // there to take them.
  bool send(const std::string& bytes) override;

  void pump(int timeout_ms) override;
  bool wait_for_output(int timeout_ms) override;
  bool wait_until(const std::function<bool()>& cond, int timeout_ms) override;
  bool wait_for_text(int row, int col, const std::string& text, int timeout_ms) override;
  std::string row_text(int row) const override;
  std::string text_at(int row, int col, int length) const override;
  int cols() const override;
  int rows() const override;
  void signal(int sig) override;
  bool wait_exit(int timeout_ms) override;
  bool exited() const override;
  int exit_status() const override;
  int term_signal() const override;

  DWORD pid() const;

  // Processor time (user + kernel) of the program and everything it started, and of the screen
  // reader (work done for the caller).
  double program_processor_seconds() const;
  double reader_processor_seconds() const;
  // The program's peak working set in bytes (0 when the system gives none).
  double program_peak_memory_bytes() const;

  // The screen reader stopped answering: it had reply_limit_ms for a reply and gave none. No
  // more is asked of it; the screen stays as last read, and keys are not taken.
  bool reader_hung() const;

  // Seams for the tests: the job assignment, which the system may refuse; the screen reader's
  // program (empty: console_reader.exe beside this program); how long a reply may take, which
  // bounds every wait on the reader, so that a time limit or a stop is never held up by it.
  static BOOL(WINAPI* assign_to_job)(HANDLE job, HANDLE process);
  static std::wstring reader_program;
  static DWORD reply_limit_ms;
  static DWORD start_limit_ms;  // for the reader's answer to the start

 private:
  HANDLE job_ = nullptr;        // the program and its children
  HANDLE process_ = nullptr;
  DWORD pid_ = 0;
  HANDLE reader_job_ = nullptr; // the screen reader, apart so its time is not the program's
  HANDLE reader_ = nullptr;
  HANDLE to_reader_ = nullptr;
  HANDLE from_reader_ = nullptr;  // our end of a named pipe, read with a time limit
  HANDLE reply_ready_ = nullptr;  // its reads' event
  bool reader_hung_ = false;
  std::string start_error_;
  std::string reader_buffer_;
  std::vector<std::wstring> screen_;
  int cols_ = 0;
  bool ended_ = false;
  int exit_code_ = 0;
  int killed_by_ = 0;
  bool start_reader(const std::vector<std::string>& argv, const std::vector<std::string>& env,
                    std::string* retried);
  bool take_program(const std::string& answer, std::string retried);
  bool ask_reader(const std::string& request, std::vector<std::string>* lines);
  bool read_line(std::string* line, ULONGLONG deadline);
  bool refuse_start(const char* what);
  bool read_screen();   // true when the screen changed
  void notice_end(DWORD wait_ms);
};
