// private_file on Windows: CreateFileW(CREATE_NEW) under a random name, WriteFile until every
// byte is taken, the replaced file's attributes, FlushFileBuffers, CloseHandle, then
// MoveFileExW(MOVEFILE_REPLACE_EXISTING). Depends on: the file's folder being writable, names
// in UTF-8 (wide_text.h). Cannot: keep the replaced file's access control list (the new file
// gets the folder's inherited one, as any new file there).
#include "private_file.h"

#include <windows.h>

#include "file_names.h"
#include "platform/win32/wide_text.h"

namespace report {

namespace {

std::string reason() { return system_error_text(GetLastError()); }

HANDLE handle_of(intptr_t h) { return reinterpret_cast<HANDLE>(h); }

}  // namespace

private_file::private_file(const std::string& destination) : destination_(destination) {
  // A taken name (a file, a folder, a link) is passed over for another: CREATE_NEW never
  // opens what is there.
  for (int attempt = 0; attempt < 100; ++attempt) {
    const std::string name = private_file_name(destination);
    const HANDLE h = CreateFileW(file_path(name).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                 FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h != INVALID_HANDLE_VALUE) {
      path_ = name;
      handle_ = reinterpret_cast<intptr_t>(h);
      open_ = true;
      return;
    }
    const DWORD code = GetLastError();
    if (code != ERROR_FILE_EXISTS && code != ERROR_ALREADY_EXISTS &&
        code != ERROR_ACCESS_DENIED) {  // a folder of that name answers "access denied"
      problem_ = reason();
      return;
    }
  }
  problem_ = "no unused temporary name beside it";
}

private_file::~private_file() {
  if (open_) CloseHandle(handle_of(handle_));
  if (!path_.empty() && !placed_) DeleteFileW(file_path(path_).c_str());
}

bool private_file::write(const char* data, size_t size) {
  if (!problem_.empty() || !open_) return false;
  while (size > 0) {
    const DWORD chunk = size > (1u << 30) ? DWORD(1u << 30) : DWORD(size);
    DWORD n = 0;
    if (!WriteFile(handle_of(handle_), data, chunk, &n, nullptr) || n == 0) {
      problem_ = n == 0 && GetLastError() == ERROR_SUCCESS ? "the system took no more of the text"
                                                           : reason();
      return false;
    }
    data += n;
    size -= n;
  }
  return true;
}

bool private_file::close() {
  if (!open_) return problem_.empty();
  const HANDLE h = handle_of(handle_);
  // The attributes a user can give a file (hidden, not indexed ...); read-only is left out, or
  // the rename itself would be refused.
  const DWORD old = GetFileAttributesW(file_path(destination_).c_str());
  const DWORD kept = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE |
                     FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;
  if (problem_.empty() && !FlushFileBuffers(h)) problem_ = reason();
  open_ = false;
  if (!CloseHandle(h) && problem_.empty()) problem_ = reason();
  if (problem_.empty() && old != INVALID_FILE_ATTRIBUTES && !(old & FILE_ATTRIBUTE_DIRECTORY) &&
      (old & kept) != 0 && !SetFileAttributesW(file_path(path_).c_str(), old & kept))
    problem_ = reason();
  return problem_.empty();
}

bool private_file::put_in_place() {
  if (open_ && !close()) return false;
  if (!problem_.empty() || path_.empty()) return false;
  if (!MoveFileExW(file_path(path_).c_str(), file_path(destination_).c_str(),
                   MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    problem_ = reason();
    return false;
  }
  placed_ = true;
  return true;
}

}  // namespace report
