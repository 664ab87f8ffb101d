#pragma once
// Set-up shared by the shell tests: resources, font fallbacks and a few lookups.

#include "app/shell/MessageBox.h"
#include "ui/FormSetup.h"

#include <QColor>
#include <QImage>
#include <QWidget>

#include <map>
#include <vector>

namespace shelltest {

inline void InitGui() {
    ta::InitUiResources();
    ta::InstallFontFallbacks();
}

// Collects every message box instead of showing it; answers OK.
class MessageBoxRecorder {
public:
    MessageBoxRecorder() {
        ta::MessageBox::SetResponder([this](const ta::MessageBoxRequest& request) {
            m_shown.push_back(request);
            return QMessageBox::Ok;
        });
    }
    ~MessageBoxRecorder() { ta::MessageBox::SetResponder({}); }
    MessageBoxRecorder(const MessageBoxRecorder&) = delete;
    MessageBoxRecorder& operator=(const MessageBoxRecorder&) = delete;

    const std::vector<ta::MessageBoxRequest>& shown() const { return m_shown; }

private:
    std::vector<ta::MessageBoxRequest> m_shown;
};

inline QColor PixelAt(QWidget* widget, QPoint at) {
    return widget->grab().toImage().pixelColor(at);
}

// The text colour while the mouse is over the button: the most common non-background pixel
// colour of its caption area.
inline QColor HoverTextColour(QWidget* button) {
    const QImage image = button->grab().toImage();
    const QColor background = image.pixelColor(3, 3);
    std::map<QRgb, int> counts;
    for (int y = 2; y < image.height() - 2; ++y)
        for (int x = 2; x < image.width() - 2; ++x)
            if (image.pixelColor(x, y) != background)
                ++counts[image.pixel(x, y)];
    QRgb best = background.rgb();
    int most = 0;
    for (const auto& [rgb, count] : counts)
        if (count > most) {
            best = rgb;
            most = count;
        }
    return QColor(best);
}

} // namespace shelltest
