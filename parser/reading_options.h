// The tidy options under which the component reads a page, shared with the
// benchmark that measures tidy's own parse under the same options.
#pragma once

#include <tidy/tidy.h>

namespace corvane::parser {

// Every diagnostic reported, nothing printed; the document kept as written,
// its bytes read as Latin-1 when latin1 is set, else as UTF-8.
void SetReadingOptions(TidyDoc doc, bool latin1);

}  // namespace corvane::parser
