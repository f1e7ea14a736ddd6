#include "scheduler/windows/program_file_dialog.h"

#include <QFileSystemModel>

namespace corvane::scheduler {

bool ProgramFileDialog::programsOnly() const {
  // With the details hidden, the dialog names a filter without its patterns.
  return QString(kProgramsFilter).startsWith(selectedNameFilter().section(" (", 0, 0) + " (");
}

bool ShownAsProgram(const QFileInfo& entry) { return entry.isDir() || (entry.isFile() && entry.isExecutable()); }

// Name patterns cannot say "executable", so the programs filter matches every
// name and this model keeps only what ShownAsProgram takes.
class ProgramFileDialog::ProgramsProxy : public QSortFilterProxyModel {
 public:
  explicit ProgramsProxy(const ProgramFileDialog* dialog) : QSortFilterProxyModel(nullptr), dialog_(dialog) {}
  void Refilter() { invalidateFilter(); }

 protected:
  bool filterAcceptsRow(int row, const QModelIndex& parent) const override {
    if (!dialog_->programsOnly()) return true;
    const auto* files = qobject_cast<const QFileSystemModel*>(sourceModel());
    if (files == nullptr) return true;
    return ShownAsProgram(files->fileInfo(files->index(row, 0, parent)));
  }

 private:
  const ProgramFileDialog* dialog_;
};

ProgramFileDialog::ProgramFileDialog(QWidget* parent, const QString& startFolder)
    : QFileDialog(parent, "Select program", startFolder) {
  // The filtering model needs the toolkit's own dialog.
  setOption(QFileDialog::DontUseNativeDialog);
  setFileMode(QFileDialog::ExistingFile);
  setOption(QFileDialog::HideNameFilterDetails);
  setNameFilters({kProgramsFilter, kScriptsFilter, kAllFilesFilter});
  auto* proxy = new ProgramsProxy(this);
  proxy->setParent(this);
  setProxyModel(proxy);
  // A new filter makes the files model list the folder again, and this proxy filters it anew.
  connect(this, &QFileDialog::filterSelected, proxy, [proxy] { proxy->Refilter(); });
  selectNameFilter(nameFilters().front());
}

}  // namespace corvane::scheduler
