// The file dialog of the add-task dialog's "&Browse...": programs here are
// executable files, whatever their names (they carry no ".exe"), then
// scripts, then all files. No extension is ever added to the chosen name.
#pragma once

#include <QFileDialog>
#include <QFileInfo>
#include <QSortFilterProxyModel>
#include <QString>

namespace corvane::scheduler {

// The filters in the order the dialog offers them; the first is chosen. Name
// patterns cannot say "executable": the programs filter's pattern takes every
// name and the dialog's model keeps the executables. The dialog shows the
// filters' names only.
inline constexpr char kProgramsFilter[] = "Programs (*)";
inline constexpr char kScriptsFilter[] = "Scripts (*.sh *.bash *.py *.pl *.rb *.tcl)";
inline constexpr char kAllFilesFilter[] = "All files (*)";

// What the programs filter shows: folders, to walk through, and files the
// user may run.
bool ShownAsProgram(const QFileInfo& entry);

class ProgramFileDialog : public QFileDialog {
 public:
  ProgramFileDialog(QWidget* parent, const QString& startFolder);
  // True while the programs filter is chosen.
  bool programsOnly() const;

 private:
  class ProgramsProxy;
};

}  // namespace corvane::scheduler
