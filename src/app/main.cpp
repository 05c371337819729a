#include <QApplication>
#include <QLabel>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Zelm"));
    QApplication::setOrganizationDomain(QStringLiteral("app.Zelm"));
    QLabel placeholder(QStringLiteral("Zelm is being built: the application shell is not there yet."));
    placeholder.setMargin(24);
    placeholder.setWindowTitle(QStringLiteral("Zelm"));
    placeholder.show();
    return app.exec();
}
