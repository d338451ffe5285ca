#pragma once

#include <QPixmap>
#include <QWidget>
#include <functional>

#include "serial/Timer.h"

class QGroupBox;
class QLabel;

namespace velq {

struct AppServices;

// The start-up window: a picture, the product line and the maker's web address
// as a link. Its 100 ms timer shows the main window at the 15th tick and
// closes the splash at the 20th; a click on the picture closes it at once,
// showing the main window first if that has not happened yet.
class frmSplash : public QWidget {
    Q_OBJECT

  public:
    frmSplash(AppServices& services, std::function<void()> showMain, QWidget* parent = nullptr);
    ~frmSplash() override;

    Timer& timer1() { return m_timer1; }
    int SplashTicks() const { return m_splashTicks; }
    // Set from the start until the main window is shown; every activation
    // copies it into the timer's enabled state.
    bool MainPending() const { return !m_mainShown; }
    QGroupBox& frame1() { return *m_frame1; }
    QLabel& label1() { return *m_label1; }
    QLabel& labURL() { return *m_labURL; }

    // The picture behind the window, 800 x 641.
    static QPixmap DrawPicture();
    // Where the picture is drawn: 800 x 641 from the top left corner, or
    // smaller, in proportion and centred, on a screen too small for the
    // window's 801 x 712.
    QRect PictureRect() const { return m_pictureRect; }

    // Handlers, public so that tests can raise them the way the window system would.
    void Form_Activate();
    void Form_Click();
    void labURL_Click();

  protected:
    bool event(QEvent* e) override;
    void closeEvent(QCloseEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;
    void showEvent(QShowEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void paintEvent(QPaintEvent* e) override;

  private:
    void Timer1_Timer();
    void ShowMainOnce();
    // Window size, picture and frame for the available area of the screen.
    void FitToScreen();
    QColor FrameColour() const;

    AppServices& m_services;
    std::function<void()> m_showMain;
    bool m_mainShown = false;
    bool m_inShowMain = false;
    bool m_closeAfterShow = false;
    Timer m_timer1;
    int m_splashTicks = 0;
    QPixmap m_picture;
    QRect m_pictureRect;
    QPixmap m_shownPicture;
    QGroupBox* m_frame1 = nullptr;
    QLabel* m_label1 = nullptr;
    QLabel* m_labURL = nullptr;
};

}  // namespace velq
