// The process's limit on open files: every connection holds one, and the
// usual default (1 024) is far below what a party of phones and a few stuck
// connections may need.
#pragma once

namespace host {

// Raises the limit to the highest the system allows this process. Nothing
// happens where there is no such limit or it cannot be raised.
void RaiseOpenFileLimit();

// One descriptor held in reserve: with every other one taken, letting it
// go lets a listener accept a waiting connection and close it at once, so
// the phone hears "no" instead of waiting in the backlog. A no-op where
// descriptors are not so limited.
class SpareDescriptor {
 public:
  SpareDescriptor() { take(); }
  ~SpareDescriptor() { release(); }
  SpareDescriptor(const SpareDescriptor&) = delete;
  SpareDescriptor& operator=(const SpareDescriptor&) = delete;

  void release();
  // Takes the descriptor again (when one is free).
  void take();

 private:
  int fd_ = -1;
};

}  // namespace host
