// A window that takes dropped URIs, for the drag test: it shows at the place
// its command line gives and writes each drop's text/uri-list to a file.
//   lumetra_drop_receiver OUTPUT X Y
#include <QApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QLabel>
#include <QMimeData>
#include <QWidget>

namespace {

constexpr int kSide = 200;

class DropReceiver final : public QWidget {
 public:
  explicit DropReceiver(QString output) : output_(std::move(output)) {
    setWindowTitle(QStringLiteral("Drop receiver"));
    setAcceptDrops(true);
    // Something drawn: the test waits for the window's picture before it drags.
    auto* label = new QLabel(QStringLiteral("Drop here"), this);
    label->move(kSide / 4, kSide / 2);
  }

 protected:
  void dragEnterEvent(QDragEnterEvent* event) override {
    if (event->mimeData()->hasFormat(QStringLiteral("text/uri-list"))) event->acceptProposedAction();
  }
  void dragMoveEvent(QDragMoveEvent* event) override { event->acceptProposedAction(); }
  void dropEvent(QDropEvent* event) override {
    // Written whole, then renamed: the test never reads half a drop.
    QFile file(output_ + QStringLiteral(".part"));
    if (file.open(QIODevice::WriteOnly)) {
      file.write(event->mimeData()->data(QStringLiteral("text/uri-list")));
      file.close();
      QFile::remove(output_);
      file.rename(output_);
    }
    event->acceptProposedAction();
  }

 private:
  QString output_;
};

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  if (argc != 4) return 2;
  DropReceiver window(QString::fromLocal8Bit(argv[1]));
  window.setGeometry(QString::fromLocal8Bit(argv[2]).toInt(), QString::fromLocal8Bit(argv[3]).toInt(), kSide, kSide);
  window.show();
  return app.exec();
}
