// Loaded into the installed program (LD_PRELOAD) by the install test in
// tests/install. Once the main window shows, it clicks the buttons named in
// TESSAWIN_PROBE_CLICK (comma separated) as a user would and prints each
// one's status box, then the window icon and where the translation library
// was loaded from, and closes the window. A box shown on the way is printed and dismissed.
#include <QAbstractButton>
#include <QApplication>
#include <QTimer>
#include <QWidget>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

namespace {

QWidget* main_window() {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->objectName() == "MainForm" && w->isVisible()) return w;
    return nullptr;
}

std::string one_line(QString text) {
    text.replace("\r\n", " | ").replace('\n', " | ");
    return text.toStdString();
}

std::string status_text(QWidget* main) {
    QWidget* box = main->findChild<QWidget*>("Status");
    if (!box) return "(no status box)";
    const QVariant plain = box->property("plainText");
    return one_line(plain.isValid() ? plain.toString() : box->property("text").toString());
}

// The file a shared library whose name holds `name` was mapped from.
std::string mapped_from(const std::string& name) {
    std::ifstream maps("/proc/self/maps");
    for (std::string line; std::getline(maps, line);) {
        const auto slash = line.find('/');
        if (slash != std::string::npos && line.find(name, slash) != std::string::npos) return line.substr(slash);
    }
    return "(not loaded)";
}

void dismiss_boxes() {
    static std::string last;
    if (QWidget* box = QApplication::activeModalWidget()) {
        const std::string text = one_line(box->property("text").toString());
        if (!text.empty() && text != last) std::cout << "box: " << text << std::endl;
        if (!text.empty()) last = text;
        QMetaObject::invokeMethod(box, "reject", Qt::QueuedConnection);
    }
}

void run_clicks(QWidget* main) {
    std::stringstream names(std::getenv("TESSAWIN_PROBE_CLICK") ? std::getenv("TESSAWIN_PROBE_CLICK") : "");
    for (std::string name; std::getline(names, name, ',');) {
        auto* button = main->findChild<QAbstractButton*>(QString::fromStdString(name));
        if (!button) {
            std::cout << name << ": (no such button)" << std::endl;
            continue;
        }
        button->click();
        std::cout << name << ": " << status_text(main) << std::endl;
    }
    std::cout << "icon: " << (main->windowIcon().isNull() ? "none" : "set") << std::endl;
    std::cout << "library: " << mapped_from("libHemzshift8") << std::endl;
    main->close();
}

void start_probe() {
    QTimer::singleShot(0, [] {
        auto* timer = new QTimer(qApp);
        QObject::connect(timer, &QTimer::timeout, [timer] {
            dismiss_boxes();
            static bool started = false;
            if (started) return;
            if (QWidget* main = main_window()) {
                started = true;
                QTimer::singleShot(0, [main] { run_clicks(main); });
            }
            (void)timer;
        });
        timer->start(100);
    });
}

}  // namespace

Q_COREAPP_STARTUP_FUNCTION(start_probe)
