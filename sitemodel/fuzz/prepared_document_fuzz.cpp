// Any bytes as a local document, parsed twice: in place on this thread, and
// read ahead on another thread then handed to the node through the prepared
// answer, as the report's workers do. The two must leave the node the same:
// diagnostics, children, title, URL after BASE and the anchors told.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "parser/html_parser.h"
#include "sitemodel/expand.h"
#include "sitemodel/node.h"
#include "sitemodel/prepared.h"
#include "sitemodel/session.h"

namespace {

using namespace corvane;
using namespace corvane::parser;
using namespace corvane::sitemodel;

std::string Text(const char* text) { return text != nullptr ? std::string(text) : std::string("<absent>"); }

// Everything a parse leaves on a node, and the anchors the observer was told.
std::string Describe(const CNode& node, const std::vector<std::string>& anchors) {
  std::string out = Text(node.url()) + "|" + Text(node.title()) + "|errors:";
  for (const CHTMLerr* e = node.errorList(); e != nullptr; e = e->GetNextError()) {
    out += std::to_string(e->GetLine()) + ":" + std::to_string(e->GetSeverity()) + ":" + e->GetMsg() + ";";
  }
  out += "|children:";
  for (const CNode* c = node.firstChild(); c != nullptr; c = c->nextSibling()) {
    out += Text(c->hyperlink()) + "," + Text(c->url()) + "," + Text(c->label()) + "," + std::to_string(c->flags()) +
           "," + std::to_string(static_cast<int>(c->kind())) + "," + Text(c->method()) + ";";
  }
  out += "|anchors:";
  for (const std::string& anchor : anchors) out += anchor + ";";
  return out;
}

// A page node as the walk leaves it before examining it.
void Page(CNode& node, const std::string& file) {
  node.SetHyperlink("http://www.example.test/docs/index.html", nullptr);
  node.SetLocalFile(file);
  node.SetKind(NodeKind::Html);
}

std::string& Folder() {
  static std::string folder;
  return folder;
}

// The one file every input is written to, in a folder removed at exit.
const std::string& DocumentFile() {
  static const std::string path = [] {
    char folder[] = "/tmp/prepared_fuzz.XXXXXX";
    if (::mkdtemp(folder) == nullptr) std::abort();
    Folder() = folder;
    std::atexit([] {
      std::remove((Folder() + "/page.html").c_str());
      ::rmdir(Folder().c_str());
    });
    return Folder() + "/page.html";
  }();
  return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string& file = DocumentFile();
  std::FILE* out = std::fopen(file.c_str(), "wb");
  if (out == nullptr) std::abort();
  if (size > 0 && std::fwrite(data, 1, size, out) != size) std::abort();
  std::fclose(out);

  std::vector<std::string> told;
  Session session;
  session.anchorsObserver = [&told](const CNode&, const std::vector<std::string>& anchors) { told = anchors; };

  CNode inPlace;
  Page(inPlace, file);
  ParseDocument(session, inPlace);
  const std::string expected = Describe(inPlace, told);
  told.clear();

  ExaminationSettings settings = ReadExaminationSettings(session);
  settings.collectAnchors = true;
  PreparedDocument document;
  std::thread worker([&] { document = PrepareDocument(file, settings); });
  worker.join();
  CNode prepared;
  Page(prepared, file);
  {
    PreparedAnswer answer;
    answer.node = &prepared;
    answer.document = std::move(document);
    PreparedAnswerScope scope(std::move(answer));
    ParseDocument(session, prepared);
    if (!scope.answer().documentApplied) std::abort();
  }
  if (Describe(prepared, told) != expected) std::abort();
  return 0;
}
