#include "app/Module1.h"

#include "app/frmMain.h"
#include "app/frmSplash.h"

namespace velq {

bool SplashPending = false;

void Main(AppServices& services) {
    SplashPending = true;
    auto* splash = new frmSplash(services, [&services] {
        auto* main = new frmMain(services);
        main->setAttribute(Qt::WA_DeleteOnClose);
        main->show();
        main->activateWindow();
    });
    splash->setAttribute(Qt::WA_DeleteOnClose);
    splash->show();
    splash->activateWindow();
}

}  // namespace velq
