// The yardstick for the program's start: a bare Qt Widgets program that shows one window with a
// Chinese label and, once the label has been painted, prints "painted" and ends.
#include <QApplication>
#include <QLabel>
#include <QTimer>

#include <cstdio>

namespace {

class Label final : public QLabel {
public:
    using QLabel::QLabel;

protected:
    void paintEvent(QPaintEvent* event) override
    {
        QLabel::paintEvent(event);
        if (!painted_) {
            painted_ = true;
            std::puts("painted");
            std::fflush(stdout);
            QTimer::singleShot(0, qApp, &QCoreApplication::quit);
        }
    }

private:
    bool painted_ = false;
};

}  // namespace

int main(int argc, char* argv[])
{
    QApplication application(argc, argv);
    Label label(QStringLiteral("理栏宝"));
    label.resize(200, 40);
    label.show();
    return application.exec();
}
