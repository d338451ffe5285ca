// Writes the program's icon into a hicolor icon theme below the folder given:
// hicolor/NxN/apps/velq.png for each size, hicolor/scalable/apps/velq.svg.
// Run by the build, so the desktop's icon is always the window's own.
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <cstdio>

#include "app/AppIcon.h"

int main(int argc, char* argv[]) {
    QGuiApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    if (args.size() != 2) {
        std::fprintf(stderr, "usage: velq-icons FOLDER\n");
        return 2;
    }
    const QDir root(args[1] + QStringLiteral("/hicolor"));
    for (int size : {16, 22, 24, 32, 48, 64, 128, 256}) {
        const QString dir = QStringLiteral("%1x%1/apps").arg(size);
        const QString path = root.filePath(dir + QStringLiteral("/velq.png"));
        if (!root.mkpath(dir) || !velq::AppIconImage(size).save(path, "PNG")) {
            std::fprintf(stderr, "velq-icons: cannot write %s\n", qPrintable(path));
            return 1;
        }
    }
    const QString svgPath = root.filePath(QStringLiteral("scalable/apps/velq.svg"));
    QFile svg(svgPath);
    if (!root.mkpath(QStringLiteral("scalable/apps")) || !svg.open(QIODevice::WriteOnly) ||
        svg.write(velq::AppIconSvg().toUtf8()) < 0) {
        std::fprintf(stderr, "velq-icons: cannot write %s\n", qPrintable(svgPath));
        return 1;
    }
    return 0;
}
