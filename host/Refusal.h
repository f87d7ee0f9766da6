#pragma once
// Why the host does not start: a message that names the cause and what the
// user does about it, in full. It is printed as it stands, without the
// system's text for the error appended (which would only repeat, or
// contradict, the cause the message names).

#include <string>
#include <system_error>
#include <utility>

namespace host {

class Refusal : public std::system_error {
 public:
  Refusal(int error, std::string message)
      : std::system_error(error, std::generic_category()), message_(std::move(message)) {}
  const char* what() const noexcept override { return message_.c_str(); }

 private:
  std::string message_;
};

// The system's text for an error the host has no words of its own for, as
// part of a refusal's sentence.
inline std::string SystemSays(int error) { return "the system says: " + std::generic_category().message(error); }

}  // namespace host
