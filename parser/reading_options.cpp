#include "parser/reading_options.h"

#include <climits>

namespace corvane::parser {

void SetReadingOptions(TidyDoc doc, bool latin1) {
  tidyOptSetBool(doc, TidyQuiet, yes);
  tidyOptSetBool(doc, TidyShowWarnings, yes);
  tidyOptSetBool(doc, TidyShowInfo, yes);
  tidyOptSetInt(doc, TidyShowErrors, INT_MAX);
  // Keep the document as written: no element dropped, attribute values literal,
  // the page's bytes read as UTF-8 when they are UTF-8, else as Latin-1.
  tidyOptSetBool(doc, TidyDropEmptyElems, no);
  tidyOptSetBool(doc, TidyDropEmptyParas, no);
  tidyOptSetBool(doc, TidyLiteralAttribs, yes);
  tidyOptSetBool(doc, TidyFixUri, no);
  // Attribute values stay as written: a form's METHOD="POST" must not become "post".
  tidyOptSetBool(doc, TidyLowerLiterals, no);
  // An 8-bit page is read byte for byte ("raw"): read as Latin-1, tidy would
  // take bytes 0x80-0x9F for Windows-1252 and rewrite them (0x8E as U+017D)
  // or drop them, so links to files that exist would break.
  tidyOptSetValue(doc, TidyInCharEncoding, latin1 ? "raw" : "utf8");
}

}  // namespace corvane::parser
