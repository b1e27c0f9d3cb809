// The GIL let go for the life of a scope: the conversions run while other
// threads run Python.
#pragma once

#include <Python.h>

namespace getcode::python {

class Unlocked {
 public:
  Unlocked() : state_(PyEval_SaveThread()) {}
  ~Unlocked() { PyEval_RestoreThread(state_); }
  Unlocked(const Unlocked&) = delete;
  Unlocked& operator=(const Unlocked&) = delete;

 private:
  PyThreadState* state_;
};

}  // namespace getcode::python
