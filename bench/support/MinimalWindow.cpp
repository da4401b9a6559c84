// The floor of the start benchmark: the least a Qt Widgets program does to
// show a window of the application's size with a label in it. It writes
// "first frame" on its error output when the label is first painted.
#include <QApplication>
#include <QLabel>
#include <QWidget>
#include <cstdio>

namespace {
class TReportingLabel : public QLabel {
public:
    using QLabel::QLabel;

protected:
    void paintEvent(QPaintEvent* event) override
    {
        QLabel::paintEvent(event);
        if (!FReported) {
            FReported = true;
            std::fputs("first frame\n", stderr);
            std::fflush(stderr);
        }
    }

private:
    bool FReported = false;
};
} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QWidget window;
    window.resize(640, 480);
    auto* label = new TReportingLabel(QStringLiteral("100%-18"), &window);
    label->setGeometry(560, 8, 72, 33);
    window.show();
    return app.exec();
}
