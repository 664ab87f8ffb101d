#include "Captcha.h"

#include <QBuffer>
#include <QColor>
#include <QFont>
#include <QImage>
#include <QPainter>
#include <QString>

#include <algorithm>
#include <cstdlib>
#include <mutex>
#include <random>
#include <sstream>

namespace ta::sim {

namespace {

constexpr int kWidth = 293;
constexpr int kHeight = 190;
constexpr int kStrip = 30;
// 293 / 4 = 73.25 pixels for a column and (190 - 30) / 2 = 80 for a row; kept as doubles so that
// the fraction is not lost over four columns.
constexpr double kColumnWidth = kWidth / 4.0;
constexpr double kRowHeight = (kHeight - kStrip) / 2.0;

struct Category {
    const char* name;
    std::vector<const char*> words;
};

// Each list needs at least three words, since MakeCaptcha may take three from the asked one, and
// the others together at least seven. A word must stand in one category only, or a wrong tile
// could also be right.
const std::vector<Category>& Categories() {
    static const std::vector<Category> categories = {
        {"水果", {"苹果", "香蕉", "葡萄", "西瓜", "橙子", "草莓", "桃子", "梨"}},
        {"动物", {"老虎", "熊猫", "小猫", "小狗", "兔子", "大象", "猴子", "骆驼"}},
        {"交通工具", {"火车", "飞机", "轮船", "汽车", "自行车", "地铁", "卡车"}},
        {"乐器", {"钢琴", "吉他", "小提琴", "二胡", "笛子", "鼓"}},
        {"文具", {"铅笔", "钢笔", "橡皮", "尺子", "书包", "胶水"}},
        {"蔬菜", {"白菜", "萝卜", "茄子", "黄瓜", "土豆", "辣椒"}},
    };
    return categories;
}

// Has no lock of its own: MakeCaptcha uses it while holding PaintMutex, and another caller would
// have to do the same.
std::mt19937& Rng() {
    static std::mt19937 rng{std::random_device{}()};
    return rng;
}

// QPainter text rendering off the GUI thread is serialised: fonts are shared.
std::mutex& PaintMutex() {
    static std::mutex m;
    return m;
}

// The prompt's category, and the eight words: one to three of it, the rest of other categories.
void ChooseWords(Captcha& captcha, std::mt19937& rng) {
    const auto& categories = Categories();
    const std::size_t asked = rng() % categories.size();
    captcha.prompt = categories[asked].name;

    std::vector<const char*> right = categories[asked].words;
    std::shuffle(right.begin(), right.end(), rng);
    std::vector<const char*> wrong;
    for (std::size_t i = 0; i < categories.size(); ++i)
        if (i != asked)
            wrong.insert(wrong.end(), categories[i].words.begin(), categories[i].words.end());
    std::shuffle(wrong.begin(), wrong.end(), rng);

    std::vector<int> tiles{1, 2, 3, 4, 5, 6, 7, 8};
    std::shuffle(tiles.begin(), tiles.end(), rng);
    const int rightCount = 1 + static_cast<int>(rng() % 3);
    captcha.words.assign(8, "");
    for (int i = 0; i < 8; ++i) {
        int tile = tiles[static_cast<std::size_t>(i)];
        if (i < rightCount) {
            captcha.words[static_cast<std::size_t>(tile - 1)] = right[static_cast<std::size_t>(i)];
            captcha.answer.insert(tile);
        } else {
            captcha.words[static_cast<std::size_t>(tile - 1)] =
                wrong[static_cast<std::size_t>(i - rightCount)];
        }
    }
}

void DrawPrompt(QPainter& painter, const std::string& prompt) {
    painter.fillRect(0, 0, kWidth, kStrip, QColor(238, 241, 245));
    QFont promptFont(QStringLiteral("WenQuanYi Zen Hei"));
    promptFont.setPixelSize(14);
    painter.setFont(promptFont);
    painter.setPen(QColor(40, 40, 40));
    painter.drawText(QRect(8, 0, 150, kStrip), Qt::AlignVCenter | Qt::AlignLeft,
                     QStringLiteral("请点击下图中所有的"));
    promptFont.setBold(true);
    promptFont.setPixelSize(16);
    painter.setFont(promptFont);
    painter.setPen(QColor(200, 30, 30));
    painter.drawText(QRect(150, 0, kWidth - 155, kStrip), Qt::AlignVCenter | Qt::AlignLeft,
                     QString::fromUtf8(prompt.c_str()));
}

void DrawTile(QPainter& painter, int tile, const std::string& word, std::mt19937& rng) {
    const int col = (tile - 1) % 4;
    const int row = (tile - 1) / 4;
    QRect box(static_cast<int>(col * kColumnWidth) + 3,
              kStrip + static_cast<int>(row * kRowHeight) + 4, static_cast<int>(kColumnWidth) - 6,
              static_cast<int>(kRowHeight) - 8);
    QColor background = QColor::fromHsv(static_cast<int>(rng() % 360), 40, 245);
    painter.setPen(QColor(180, 180, 180));
    painter.setBrush(background);
    painter.drawRoundedRect(box, 6, 6);
    // light noise lines, as on the site's pictures
    for (int k = 0; k < 4; ++k) {
        painter.setPen(QColor::fromHsv(static_cast<int>(rng() % 360), 60, 215));
        painter.drawLine(box.left() + static_cast<int>(rng() % box.width()), box.top(),
                         box.left() + static_cast<int>(rng() % box.width()), box.bottom());
    }
    painter.setPen(QColor::fromHsv(static_cast<int>(rng() % 360), 200, 110));
    painter.drawText(box, Qt::AlignCenter, QString::fromUtf8(word.c_str()));
}

// The picture as the site shows it: the prompt strip above two rows of four tiles, as JPEG.
std::string Picture(const std::string& prompt, const std::vector<std::string>& words,
                    std::mt19937& rng) {
    QImage image(kWidth, kHeight, QImage::Format_RGB32);
    image.fill(QColor(255, 255, 255));
    {
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::TextAntialiasing);
        DrawPrompt(painter, prompt);
        QFont tileFont(QStringLiteral("WenQuanYi Zen Hei"));
        tileFont.setPixelSize(19);
        painter.setFont(tileFont);
        for (int tile = 1; tile <= 8; ++tile)
            DrawTile(painter, tile, words[static_cast<std::size_t>(tile - 1)], rng);
    }
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPG", 90);
    return std::string(buffer.data().constData(), static_cast<std::size_t>(buffer.data().size()));
}

} // namespace

Captcha MakeCaptcha() {
    std::lock_guard lock(PaintMutex());
    auto& rng = Rng();
    Captcha captcha;
    ChooseWords(captcha, rng);
    captcha.jpeg = Picture(captcha.prompt, captcha.words, rng);
    return captcha;
}

// The right and bottom edges are outside. For 110.5, 35 the column is 110.5 / 73.25 = 1 and the
// row 0, which gives tile 2.
int TileAt(double x, double y) {
    if (x < 0 || x >= kWidth || y < 0 || y >= kHeight - kStrip)
        return 0;
    // Caps the column in case the division rounds up to 4 just below the right edge.
    int col = std::min(3, static_cast<int>(x / kColumnWidth));
    int row = y < kRowHeight ? 0 : 1;
    return row * 4 + col + 1;
}

// One point outside the tiles fails the whole list. Two clicks on the same tile count once. After
// false, `tiles` may still hold those of earlier points, so it is to be used only after true.
bool TilesOf(const std::string& randCode, std::set<int>& tiles) {
    tiles.clear();
    std::vector<double> numbers;
    std::stringstream stream(randCode);
    std::string piece;
    while (std::getline(stream, piece, ',')) {
        char* end = nullptr;
        double value = std::strtod(piece.c_str(), &end);
        // The whole piece must be a number: "12a" stops before its end, and an empty piece between
        // two commas has none.
        if (piece.empty() || end == piece.c_str() || *end != '\0')
            return false;
        numbers.push_back(value);
    }
    if (numbers.empty() || numbers.size() % 2 != 0)
        return false;
    for (std::size_t i = 0; i < numbers.size(); i += 2) {
        int tile = TileAt(numbers[i], numbers[i + 1]);
        if (tile == 0)
            return false;
        tiles.insert(tile);
    }
    return true;
}

// Each point must lead back to its own tile through TileAt: "33.5,111.5" is column 0, row 1, so
// tile 5. A number outside 1 to 8 gives an empty string.
std::string TileCoordinates(int tile) {
    // the same fixed points a client uses for its eight cells
    static const char* const kPoints[] = {"38.5,40",    "110.5,35", "180,42",  "253,50",
                                          "33.5,111.5", "109,110",  "182,115", "255,117"};
    return tile >= 1 && tile <= 8 ? kPoints[tile - 1] : "";
}

} // namespace ta::sim
