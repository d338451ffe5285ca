/*
 * Filters a document string down to an http or https address with a host, then hands it on to be
 * opened.
 */
#include "app/ModOpenFile.h"

#include <QDesktopServices>
#include <QUrl>

#include "app/AppServices.h"

namespace velq {

void ShellOpenDocument(const AppServices& services, const QString& document, const QString&, int) {
    const QUrl url(document.trimmed(), QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty())
        return;
    if (url.scheme() != QLatin1String("http") && url.scheme() != QLatin1String("https"))
        return;
    // An opener set in the services takes the place of the desktop's handler.
    if (services.openUrl)
        services.openUrl(url);
    else
        QDesktopServices::openUrl(url);
}

}  // namespace velq
