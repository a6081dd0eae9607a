/*
 * Draws a square icon from vector shapes and saves it as a set of PNG files. createAppIcon
 * prepares the folder, then walks the iconFiles table, has drawAppIcon paint one image per pixel
 * size and hands it to writePNG for each name listed with that size. The shapes are given in a
 * 1024-unit design space that a single transform maps to pixels. strokeWithGlow runs the alpha of
 * a stroke through boxPass and lays the result beneath the stroke itself. An error while writing
 * stops the run, and files already finished stay in the folder.
 */
#include "app/AppIcon.h"

#include "core/AppError.h"
#include "core/ByteText.h"

#include <QBuffer>
#include <QColor>
#include <QImageWriter>
#include <QPainter>
#include <QPainterPath>
#include <QPen>
#include <QTransform>
#include <QUuid>

#include <cmath>
#include <filesystem>
#include <system_error>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

namespace Velmorant {

namespace {

constexpr double designSize = 1024;

const QColor navy = QColor::fromRgbF(0.055f, 0.09f, 0.14f, 1.0f);
const QColor teal = QColor::fromRgbF(0.34f, 0.83f, 0.76f, 1.0f);

// Box widths whose three passes approximate a Gaussian of the given deviation.
std::vector<int> boxWidths(double sigma)
{
    constexpr int passes = 3;
    // At size 1024 the deviation is 30: ideal is the root of 3601, about 60.01, lower becomes 59
    // and upper 61. The formula below gives 1.5, which rounds to 2, so the widths are 59, 59 and
    // 61.
    const double ideal = std::sqrt(12 * sigma * sigma / passes + 1);
    int lower = int(std::floor(ideal));
    // Widths stay odd so that a box has a centre pixel and moves nothing sideways; boxPass relies
    // on this when it derives its radius.
    if (lower % 2 == 0)
        --lower;
    const int upper = lower + 2;
    // Solves for the number of narrow passes at which the variances of the boxes add up to that of
    // the Gaussian.
    const double lowerPasses
        = (12 * sigma * sigma - passes * lower * lower - 4 * passes * lower - 3 * passes)
        / (-4.0 * lower - 4);
    const int lowerCount = int(std::lround(lowerPasses));
    std::vector<int> widths;
    for (int pass = 0; pass < passes; ++pass)
        widths.push_back(pass < lowerCount ? lower : upper);
    return widths;
}

// One box pass along rows (stride 1) or columns (stride width); outside the image is transparent.
void boxPass(std::vector<float> &values, int width, int height, int boxWidth, bool alongRows)
{
    // A width of 1 gives radius 0 and leaves the values as they are. At size 16 the deviation is
    // about 0.47 and all three widths come out as 1.
    const int radius = (boxWidth - 1) / 2;
    if (radius <= 0)
        return;
    const int lines = alongRows ? height : width;
    const int length = alongRows ? width : height;
    const int step = alongRows ? 1 : width;
    // Entry i is the sum of the first i values of a line, so a window's sum is one subtraction
    // whatever its width. The sums are taken before the line is overwritten, which makes blurring
    // in place possible.
    std::vector<double> prefix(size_t(length) + 1);
    for (int line = 0; line < lines; ++line) {
        float *start = values.data() + (alongRows ? size_t(line) * width : size_t(line));
        prefix[0] = 0;
        for (int index = 0; index < length; ++index)
            prefix[size_t(index) + 1] = prefix[size_t(index)] + start[size_t(index) * step];
        for (int index = 0; index < length; ++index) {
            // The window is cut at the border but still divided by the full width: with width 3,
            // the first pixel gets two values divided by 3.
            const int from = std::max(0, index - radius);
            const int to = std::min(length, index + radius + 1);
            start[size_t(index) * step]
                = float((prefix[size_t(to)] - prefix[size_t(from)]) / boxWidth);
        }
    }
}

// Strokes the path the way a drawing context with a shadow does: first the shape's blurred
// silhouette in the glow colour beneath, then the stroke itself.
void strokeWithGlow(QImage &canvas, const QTransform &transform, const QPainterPath &path,
    const QPen &pen, const QColor &glow, double blur)
{
    const int width = canvas.width();
    const int height = canvas.height();

    QImage silhouette(width, height, QImage::Format_ARGB32_Premultiplied);
    silhouette.fill(Qt::transparent);
    {
        // The block ends the painter before the pixels are read below.
        QPainter painter(&silhouette);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setTransform(transform);
        // Only the alpha of this image is used, so the stroke is opaque here; the glow's own
        // opacity comes in later with coverage.
        QPen solid = pen;
        solid.setColor(Qt::black);
        painter.strokePath(path, solid);
    }

    std::vector<float> alpha(size_t(width) * height);
    for (int y = 0; y < height; ++y) {
        const auto *line = reinterpret_cast<const QRgb *>(silhouette.constScanLine(y));
        for (int x = 0; x < width; ++x)
            alpha[size_t(y) * width + x] = float(qAlpha(line[x])) / 255.0f;
    }
    // The blur is given in design units, so the glow keeps its look at every size.
    const double sigma = blur / 2 * transform.m11();
    // A Gaussian separates into a horizontal and a vertical part, so each width runs once along
    // the rows and once along the columns of the same buffer.
    for (int boxWidth : boxWidths(sigma)) {
        boxPass(alpha, width, height, boxWidth, true);
        boxPass(alpha, width, height, boxWidth, false);
    }

    QImage shadow(width, height, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < height; ++y) {
        auto *line = reinterpret_cast<QRgb *>(shadow.scanLine(y));
        for (int x = 0; x < width; ++x) {
            // In a premultiplied format the colour channels are scaled along with the alpha and
            // must not exceed it. Full coverage by teal at opacity 0.2 gives alpha 51, red 17,
            // green 42 and blue 39.
            const double coverage = glow.alphaF() * alpha[size_t(y) * width + x];
            line[x] = qRgba(int(std::lround(glow.redF() * coverage * 255)),
                int(std::lround(glow.greenF() * coverage * 255)),
                int(std::lround(glow.blueF() * coverage * 255)), int(std::lround(coverage * 255)));
        }
    }

    QPainter painter(&canvas);
    // The shadow is already in pixels, so it is drawn before the transform is set, which would
    // scale and flip it.
    painter.drawImage(0, 0, shadow);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setTransform(transform);
    painter.strokePath(path, pen);
}

QPainterPath ellipseOutline(double y)
{
    // The curves bulge 105 units below and above the rim's ends.
    QPainterPath path(QPointF(250, y));
    // The control points lie straight below the ends, so the curve leaves and arrives vertically;
    // its middle reaches three quarters of their offset, 78.75 units.
    path.cubicTo(QPointF(250, y - 105), QPointF(774, y - 105), QPointF(774, y));
    path.cubicTo(QPointF(774, y + 105), QPointF(250, y + 105), QPointF(250, y));
    return path;
}

const std::vector<std::pair<int, std::vector<QString>>> &iconFiles()
{
    // The key is the real pixel size: an @2x name holds twice the pixels it states, so
    // icon_16x16@2x shares the 32-pixel image with icon_32x32.
    static const std::vector<std::pair<int, std::vector<QString>>> files = {
        {16, {QStringLiteral("icon_16x16")}},
        {32, {QStringLiteral("icon_32x32"), QStringLiteral("icon_16x16@2x")}},
        {64, {QStringLiteral("icon_32x32@2x")}},
        {128, {QStringLiteral("icon_128x128")}},
        {256, {QStringLiteral("icon_256x256"), QStringLiteral("icon_128x128@2x")}},
        {512, {QStringLiteral("icon_512x512"), QStringLiteral("icon_256x256@2x")}},
        {1024, {QStringLiteral("icon_512x512@2x")}},
    };
    return files;
}

QString systemMessage(int number)
{
    return QString::fromLocal8Bit(std::generic_category().message(number));
}

// Replaces the file at path only once the PNG is whole, like QSaveFile; the path stays bytes,
// because Qt's file classes would change a folder name that is not UTF-8.
void writePNG(const QImage &image, const std::filesystem::path &path)
{
    const auto failure = [&](const QString &reason) {
        return AppError(
            QStringLiteral("Could not write the icon file \"%1\": %2")
                .arg(ByteText::fromBytes(QByteArray::fromStdString(path.string())), reason));
    };
    // Encoded in memory first, so an image that cannot be encoded leaves the disk untouched.
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "png");
    if (!writer.write(image))
        throw failure(writer.errorString());

    std::filesystem::path partial = path;
    // This extends the file name and adds no folder level, so the rename below stays within one
    // directory and can replace the target in one step.
    partial += "." + QUuid::createUuid().toString(QUuid::Id128).toStdString();
    const int file = ::open(partial.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (file < 0)
        throw failure(systemMessage(errno));
    qsizetype written = 0;
    int problem = 0;
    // A write may take only part of the data, so the loop goes on from the count so far; an
    // interrupted call is repeated.
    while (written < png.size() && problem == 0) {
        const ssize_t count
            = ::write(file, png.constData() + written, size_t(png.size() - written));
        if (count >= 0)
            written += count;
        else if (errno != EINTR)
            problem = errno;
    }
    // A full disk may only show when the file is closed.
    if (::close(file) != 0 && problem == 0)
        problem = errno;
    std::error_code error;
    if (problem == 0)
        std::filesystem::rename(partial, path, error);
    if (problem != 0 || error) {
        // Kept apart so that the outcome of the removal cannot replace the reason being reported.
        std::error_code ignored;
        std::filesystem::remove(partial, ignored);
        throw failure(
            problem != 0 ? systemMessage(problem) : QString::fromLocal8Bit(error.message()));
    }
}

} // namespace

QImage drawAppIcon(int size)
{
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    // A size of zero or less gives a null image, and so does a failed allocation.
    if (image.isNull())
        throw AppError(QStringLiteral("Could not create a %1 by %1 pixel icon image.").arg(size));
    image.fill(Qt::transparent);

    // Design space: 1024 by 1024 units, origin at the lower left, y growing upward.
    QTransform transform;
    // A point (x, y) lands at (x * size / 1024, size - y * size / 1024): at size 512, (250, 350)
    // becomes (125, 337).
    transform.translate(0, size);
    transform.scale(size / designSize, -size / designSize);

    {
        // This painter must end before strokeWithGlow opens its own, since an image takes one
        // active painter at a time.
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setTransform(transform);
        QPainterPath background;
        background.addRoundedRect(QRectF(16, 16, 992, 992), 205, 205);
        painter.fillPath(background, navy);
    }

    QPen outline(teal, 27, Qt::SolidLine, Qt::RoundCap, Qt::MiterJoin);
    QColor glow = teal;
    glow.setAlphaF(0.2f);
    constexpr double glowBlur = 60;
    for (double rim : {350.0, 475.0, 600.0})
        strokeWithGlow(image, transform, ellipseOutline(rim), outline, glow, glowBlur);
    // Both sides form one path and so share one glow; they join the ends of the lowest rim to
    // those of the highest.
    QPainterPath sides(QPointF(250, 350));
    sides.lineTo(250, 600);
    sides.moveTo(774, 350);
    sides.lineTo(774, 600);
    strokeWithGlow(image, transform, sides, outline, glow, glowBlur);

    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setTransform(transform);
    QColor stemColour(Qt::white);
    stemColour.setAlphaF(0.75f);
    QPainterPath stem(QPointF(512, 252));
    stem.lineTo(512, 198);
    stem.moveTo(390, 198);
    stem.lineTo(634, 198);
    painter.strokePath(stem, QPen(stemColour, 18, Qt::SolidLine, Qt::RoundCap, Qt::MiterJoin));

    painter.setPen(Qt::NoPen);
    painter.setBrush(teal);
    // The dots are centred at x 390, 512 and 634 on y 198, the two ends and the middle of the
    // stem's base line.
    for (double left : {378.0, 500.0, 622.0})
        painter.drawEllipse(QRectF(left, 186, 24, 24));
    return image;
}

void createAppIcon(const QString &folder)
{
    // Like a file URL, an empty path means the current directory. ".." stays for the system to
    // resolve: folded as text, "link/.." would leave a symbolic link's target by the wrong way.
    const QByteArray bytes = ByteText::toBytes(folder);
    const std::filesystem::path path
        = std::filesystem::absolute(bytes.isEmpty() ? std::string(".") : bytes.toStdString());
    std::error_code error;
    std::filesystem::create_directories(path, error);
    // An error from the check itself is kept; only a clean answer of "no directory" is turned into
    // not_a_directory.
    if (!error && !std::filesystem::is_directory(path, error) && !error)
        error = std::make_error_code(std::errc::not_a_directory);
    if (error)
        throw AppError(QStringLiteral("Could not create the folder \"%1\": %2")
                           .arg(folder, QString::fromLocal8Bit(error.message())));

    for (const auto &[size, names] : iconFiles()) {
        const QImage image = drawAppIcon(size);
        for (const QString &name : names)
            writePNG(image, path / (name + QStringLiteral(".png")).toStdString());
    }
}

} // namespace Velmorant
