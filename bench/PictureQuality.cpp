#include "bench/PictureQuality.h"

#include <QProcess>
#include <QRegularExpression>
#include <cmath>
#include <fstream>
#include <stdexcept>

namespace {

// Writes a binary PPM (3 channels) or PGM (1 channel), one byte a sample.
void SaveNetpbm(const std::string &path, const char *magic, int width, int height, const std::vector<char> &bytes) {
  std::ofstream file(path, std::ios::binary);
  file << magic << "\n" << width << " " << height << "\n255\n";
  file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!file)
    throw std::runtime_error("cannot write " + path);
}

// BT.709 luma in the limited range (16..235), the inverse of what a player
// does to show a grey pixel of the stream.
char Luma(unsigned rgb) {
  const double r = (rgb >> 16) & 0xFF, g = (rgb >> 8) & 0xFF, b = rgb & 0xFF;
  const double y = 16.0 + 219.0 / 255.0 * (0.2126 * r + 0.7152 * g + 0.0722 * b);
  return static_cast<char>(static_cast<unsigned char>(std::lround(y)));
}

} // namespace

void SaveScreenPicture(const TScreenPicture &picture, const std::string &ppmPath) {
  std::vector<char> bytes;
  bytes.reserve(picture.Pixels.size() * 3);
  for (const unsigned rgb : picture.Pixels)
    for (const int shift : {16, 8, 0})
      bytes.push_back(static_cast<char>(static_cast<unsigned char>((rgb >> shift) & 0xFF)));
  SaveNetpbm(ppmPath, "P6", picture.Width, picture.Height, bytes);
}

void SaveLuma(const TScreenPicture &picture, const std::string &pgmPath) {
  std::vector<char> bytes;
  bytes.reserve(picture.Pixels.size());
  for (const unsigned rgb : picture.Pixels)
    bytes.push_back(Luma(rgb));
  SaveNetpbm(pgmPath, "P5", picture.Width, picture.Height, bytes);
}

double LumaSsim(const TSsimRequest &request) {
  const QString size = QString("%1:%2").arg(request.Width).arg(request.Height);
  const QString crop = QString("crop=%1:%2:0:%3")
                           .arg(request.Width)
                           .arg(request.Height - request.SkipTop)
                           .arg(request.SkipTop);
  // The frame's own luma plane after scaling its planes in YUV: no matrix
  // is applied on this side. Both inputs start at time 0 in one time base,
  // so the filter pairs the one frame of each.
  const QString graph =
      QString("[1:v]select=eq(n\\,%1),settb=AVTB,setpts=0,scale=%2:flags=lanczos+accurate_rnd,format=yuv420p,"
              "extractplanes=y,split[reference][saved];"
              "[reference]%3[scaled];[0:v]format=gray,settb=AVTB,setpts=0,%3[shot];[shot][scaled]ssim[compared]")
          .arg(request.Frame)
          .arg(size, crop);
  QProcess ffmpeg;
  ffmpeg.start("ffmpeg", {"-hide_banner", "-nostdin", "-nostats", "-y", "-i",
                          QString::fromStdString(request.ShotLuma), "-i", QString::fromStdString(request.Source),
                          "-filter_complex", graph, "-map", "[saved]", "-frames:v", "1",
                          QString::fromStdString(request.Reference), "-map", "[compared]", "-f", "null", "-"});
  if (!ffmpeg.waitForFinished(300000) || ffmpeg.exitStatus() != QProcess::NormalExit || ffmpeg.exitCode() != 0)
    throw std::runtime_error("ffmpeg could not compare " + request.ShotLuma + ": " +
                             ffmpeg.readAllStandardError().right(400).toStdString());
  const QString log = QString::fromUtf8(ffmpeg.readAllStandardError());
  const auto match = QRegularExpression("All:([0-9.]+)").match(log);
  if (!match.hasMatch())
    throw std::runtime_error("ffmpeg printed no SSIM for " + request.ShotLuma);
  return match.captured(1).toDouble();
}
