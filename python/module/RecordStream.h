// iter_records(): a document's records as its conversion makes them (see
// RecordCutter.h and SourceConversion.h), as a Python iterator type.
#pragma once

#include <Python.h>

namespace getcode::python {

// A new reference to the type
//   RecordStream(read, seek, total, record, fault, ambiguous, failed)
// whose instances convert the document that `read` gives (as
// SourceConversion takes it) and yield its records as instances of
// `record`, as Reader yields a whole stream's, raising their faults as
// `fault` or `ambiguous`. When the document does not convert, the records
// made before the fault have been yielded and `failed(outcome)` is called,
// with the outcome Conversion.h describes, to raise. Null with an exception
// set.
PyObject* MakeRecordStreamType();

}  // namespace getcode::python
