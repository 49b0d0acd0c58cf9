#include "ui/dialogs/AboutDialog.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QUrl>

#include "ui/Pictures.h"
#include "ui/Theme.h"

namespace brindle {

namespace {

constexpr int kClientWidth = 467;
constexpr int kClientHeight = 283;
constexpr int kTextLeft = 72;
const QColor kPanelColour(0x45, 0x45, 0x45);  // 4539717
const QColor kLinkColour(0x87, 0xce, 0xeb);   // sky blue

// How many folders above the program a development build may sit below the source tree
// (build/<name>/app/brindle is three).
constexpr int kSourceTreeDepth = 4;

QString ExistingPath(const QDir& folder, const QString& fileName) {
  const QFileInfo info(folder.filePath(fileName));
  return info.exists() ? info.absoluteFilePath() : QString();
}

QLabel* MakeLabel(QWidget* parent, const char* objectName, const QString& text, int left, int top) {
  auto* label = new QLabel(text, parent);
  label->setObjectName(QLatin1String(objectName));
  label->move(left, top);
  return label;
}

// A link label: sky blue and underlined when the target exists, plain text otherwise. The
// link itself is opened by the dialog, never by the label, so a failure can be swallowed.
QLabel* MakeLink(QWidget* parent, const char* objectName, const QString& text,
                 const QString& target, int left, int top) {
  auto* label = MakeLabel(parent, objectName, QString(), left, top);
  label->setTextFormat(Qt::RichText);
  label->setOpenExternalLinks(false);
  if (target.isEmpty()) {
    label->setText(text.toHtmlEscaped());
    label->setToolTip(QCoreApplication::translate("TAboutForm", "Not installed"));
  } else {
    const QString url = QUrl::fromLocalFile(target).toString(QUrl::FullyEncoded);
    label->setText(
        QStringLiteral("<a href=\"%1\" style=\"color:%2; text-decoration:underline\">%3</a>")
            .arg(url.toHtmlEscaped(), kLinkColour.name(), text.toHtmlEscaped()));
    label->setToolTip(target);
    label->setCursor(Qt::PointingHandCursor);
  }
  label->setStyleSheet(QStringLiteral("color: %1;").arg(kLinkColour.name()));
  label->adjustSize();
  return label;
}

void OpenShellLink(const QString& link) {
  // The desktop may have no handler for the link (no file manager, no viewer); the box then
  // simply stays as it is, so the result is not examined.
  static_cast<void>(QDesktopServices::openUrl(QUrl(link)));
}

}  // namespace

QString FindProgramDocument(const QString& fileName, const QString& programFolder) {
  if (fileName.isEmpty() || programFolder.isEmpty()) return {};
  const QDir program(programFolder);
  if (QString path = ExistingPath(program, fileName); !path.isEmpty()) return path;
  if (QString path =
          ExistingPath(QDir(program.filePath(QStringLiteral("../share/doc/brindle"))), fileName);
      !path.isEmpty())
    return path;

  QDir folder(program);
  for (int depth = 0; depth < kSourceTreeDepth && folder.cdUp(); ++depth) {
    const bool isSourceTree = folder.exists(QStringLiteral("COPYING")) &&
                              folder.exists(QStringLiteral("README.md")) &&
                              folder.exists(QStringLiteral("assets/brindle.svg"));
    if (!isSourceTree) continue;
    const QString name = fileName == QLatin1String("artwork") ? QStringLiteral("assets") : fileName;
    return ExistingPath(folder, name);
  }
  return {};
}

TAboutForm::TAboutForm(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("AboutForm"));
  setWindowTitle(QStringLiteral("About"));
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                 Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                 Qt::WindowCloseButtonHint);
  setFixedSize(kClientWidth, kClientHeight);

  auto* panel = new QFrame(this);
  panel->setObjectName(QStringLiteral("pnlAbout"));
  panel->setGeometry(0, 0, kClientWidth, kClientHeight);
  panel->setAutoFillBackground(true);
  QPalette colours = panel->palette();
  colours.setColor(QPalette::Window, kPanelColour);
  colours.setColor(QPalette::WindowText, Qt::white);
  panel->setPalette(colours);

  auto* icon = MakeLabel(panel, "Image1", QString(), 24, 22);
  icon->setFixedSize(32, 32);
  icon->setPixmap(LoadColourPicture(QStringLiteral("brindle"), 32));

  auto* title =
      MakeLabel(panel, "Label12", QStringLiteral("Brindle Free Duplicate Finder"), kTextLeft, 20);
  title->setFont(WizardFont(20, true));
  title->adjustSize();

  MakeLabel(panel, "Label13", QStringLiteral("Version: 1.2"), kTextLeft, 56)->adjustSize();
  auto* notice = MakeLabel(
      panel, "Label1",
      QStringLiteral("Free software under the GNU General Public License, version 3 or later. "
                     "It comes with no warranty."),
      kTextLeft, 82);
  notice->setWordWrap(true);
  notice->setFixedWidth(kClientWidth - kTextLeft - 24);
  notice->adjustSize();

  const QString programFolder = QCoreApplication::applicationDirPath();
  constexpr int kLinkLeft = kTextLeft + 76;
  MakeLabel(panel, "Label2", QStringLiteral("Read me:"), kTextLeft, 134)->adjustSize();
  auto* readme =
      MakeLink(panel, "RzURLLabel1", QStringLiteral("README.md"),
               FindProgramDocument(QStringLiteral("README.md"), programFolder), kLinkLeft, 134);
  MakeLabel(panel, "Label3", QStringLiteral("Licence:"), kTextLeft, 160)->adjustSize();
  auto* licence =
      MakeLink(panel, "RzURLLabel2", QStringLiteral("GNU General Public License 3 (COPYING)"),
               FindProgramDocument(QStringLiteral("COPYING"), programFolder), kLinkLeft, 160);

  FArtworkCredit = MakeLabel(panel, "Label4", QString(), 24, 200);
  FArtworkCredit->setTextFormat(Qt::PlainText);
  FArtworkLink = MakeLink(panel, "RzURLLabel3", QStringLiteral("the Brindle developers"),
                          FindProgramDocument(QStringLiteral("artwork"), programFolder), 0, 196);
  PlaceArtworkLink();

  connect(readme, &QLabel::linkActivated, this, &OpenShellLink);
  connect(licence, &QLabel::linkActivated, this, &TAboutForm::RzURLLabel2Click);
  connect(FArtworkLink, &QLabel::linkActivated, this, &OpenShellLink);

  auto* ok = new QPushButton(QStringLiteral("OK"), panel);
  ok->setObjectName(QStringLiteral("btnOK"));
  ok->setGeometry(kClientWidth - 24 - 88, kClientHeight - 16 - 30, 88, 30);
  ok->setDefault(true);
  ok->setAutoDefault(true);
  connect(ok, &QPushButton::clicked, this, &QDialog::accept);

  auto* cancel = new QPushButton(QStringLiteral("Cancel"), panel);
  cancel->setObjectName(QStringLiteral("btnCancel"));
  cancel->setGeometry(ok->x() - 8 - 88, ok->y(), 88, 30);
  cancel->setAutoDefault(false);
  cancel->hide();
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);

  ok->setFocus();
}

void TAboutForm::RzURLLabel2Click(const QString& link) {
  OpenShellLink(link);
}

void TAboutForm::showEvent(QShowEvent* event) {
  // Fonts are final only once the box is shown (style and screen applied).
  PlaceArtworkLink();
  QDialog::showEvent(event);
}

// The credit line reads "Our thanks to <link> for creating beautiful Metro icons.", with the
// link label laid over a gap of spaces as wide as the link, so the line reads as one sentence
// in whatever font the system gives us.
void TAboutForm::PlaceArtworkLink() {
  FArtworkCredit->ensurePolished();
  FArtworkLink->ensurePolished();
  const QFontMetrics metrics(FArtworkCredit->font());
  const QString before = QStringLiteral("Our thanks to ");
  // Spaces are measured as a run, not one at a time: a space's advance is fractional, and
  // rounding it would leave the gap short by a few pixels over thirty spaces.
  const int wanted = FArtworkLink->sizeHint().width() + metrics.horizontalAdvance(QLatin1Char(' '));
  QString gap(QLatin1Char(' '));
  while (metrics.horizontalAdvance(gap) < wanted) gap += QLatin1Char(' ');
  FArtworkCredit->setText(before + gap + QStringLiteral("for creating beautiful Metro icons."));
  FArtworkCredit->adjustSize();
  FArtworkLink->move(FArtworkCredit->x() + metrics.horizontalAdvance(before), FArtworkCredit->y());
}

}  // namespace brindle
