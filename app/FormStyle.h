#pragma once

#include <QProxyStyle>

namespace velq {

// The window's controls keep the places and sizes of a form laid out for
// narrower fonts; this style lets their texts fit at those sizes:
// - a list's arrow takes what its glyph needs, not the platform's wider
//   button, so the list's longest entry shows whole;
// - a text box's text may use the two pixels a side the line edit keeps
//   blank, so the longest reading shows whole, sign and all;
// - a frame's border runs through the middle of its caption, as on the form
//   the window was drawn for, instead of below it, where it would cross the
//   frame's first row of controls.
// Everything else is the base style's.
class FormStyle : public QProxyStyle {
  public:
    // `base`: the style to draw with (taken over); null means the application's.
    explicit FormStyle(QStyle* base = nullptr);

    // Gives `root` and everything below it the one instance of this style,
    // which lives as long as the application object.
    static void Apply(QWidget& root);

    QRect subControlRect(ComplexControl control, const QStyleOptionComplex* option, SubControl sub,
                         const QWidget* widget) const override;
    void drawComplexControl(ComplexControl control, const QStyleOptionComplex* option,
                            QPainter* painter, const QWidget* widget) const override;
    void polish(QWidget* widget) override;
    void unpolish(QWidget* widget) override;
    using QProxyStyle::polish;
    using QProxyStyle::unpolish;

    // Width of a list's arrow for the list's font.
    static int ArrowWidth(const QFontMetrics& metrics);
};

}  // namespace velq
