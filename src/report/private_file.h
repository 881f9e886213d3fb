// A file written under a private name in the folder of the file it replaces, then renamed over
// it: a reader of the old file never sees half of the new one, a kill while writing leaves the
// old one, and two reports writing one file each leave a whole file (the last rename wins).
// private_file_posix.cpp and private_file_win32.cpp keep this contract with each system's own
// calls.
#pragma once

#include <cstddef>
#include <cstdint>
#include <random>
#include <string>

namespace report {

class private_file {
 public:
  // Makes a new, empty file of a unique name ("NAME.<random letters>.part") in the folder of
  // destination, created exclusively: no file or link that is already there, whatever its
  // name, is ever opened or followed. problem() says why when none could be made.
  explicit private_file(const std::string& destination);
  // Removes the file unless it was put in place.
  ~private_file();
  private_file(const private_file&) = delete;
  private_file& operator=(const private_file&) = delete;

  // The file's name, for a program that writes it in place of this process.
  const std::string& path() const { return path_; }
  // "" while everything went well, else the first failure with the system's reason.
  const std::string& problem() const { return problem_; }

  // Writes all of data, or fails (a full disk, a quota, a file size limit).
  bool write(const char* data, size_t size);
  // Gives the file the permissions of the file it is to replace (a new file keeps those the
  // system gave it), makes sure the text is on the disk, and closes it, checking each step.
  bool close();
  // Renames the closed file over destination. Fails, leaving destination as it was, when an
  // earlier step failed.
  bool put_in_place();

 private:
  std::string destination_, path_, problem_;
  intptr_t handle_ = -1;  // a descriptor or a HANDLE
  bool open_ = false, placed_ = false;
};

// "NAME.<8 random letters>.part": a name no other writer guesses, tried again on a clash.
inline std::string private_file_name(const std::string& destination) {
  static const char letters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  std::random_device source;
  std::string name = destination + ".";
  for (int k = 0; k < 8; ++k) name += letters[source() % (sizeof letters - 1)];
  return name + ".part";
}

}  // namespace report
