/*
 * Shows a modal dialog that lists the serial ports found, with the one saved as PortName
 * preselected, beside a field where a port name can be typed. On OK, user_port_choice checks the
 * typed text against the list and the current pick, and only a valid choice closes the dialog. The
 * result is written to the settings only when it differs from the saved name, and the return value
 * tells the caller whether it changed.
 */
#include "shell/gui/port_dialog.h"

#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QVBoxLayout>

#include "core/app/app.h"
#include "core/app/boxes.h"
#include "core/serial/port_choice.h"
#include "core/serial/serial_port.h"

namespace zk::gui {

bool open_port_dialog(QWidget* owner, App& app) {
    const std::string caption(kPortDialogCaption);
    PortChoiceList list = port_choice_list(enumerate_serial_ports(), app.settings.text("PortName"));
    describe_port_choices(list);
    // This is only a message: the dialog still opens with whatever list was built.
    if (list.only_com1) {
        error_box(app, "Error reading the registry, only COM1 is possible.", caption);
    }
    QDialog dialog(owner);
    dialog.setWindowTitle("Set COM port");
    auto* ports = new QComboBox;
    for (const PortChoiceEntry& entry : list.entries) {
        QString text = QString::fromStdString(entry.name);
        if (!entry.device.empty()) {
            text += "   " + QString::fromStdString(entry.device);
        }
        if (!entry.description.empty()) {
            text += "   (" + QString::fromStdString(entry.description) + ")";
        }
        ports->addItem(text);
    }
    ports->setCurrentIndex(list.selected);
    auto* user = new QLineEdit;
    auto* form = new QFormLayout;
    form->addRow("Select from &Registry", ports);
    form->addRow("&User select", user);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    std::string chosen;
    // chosen is captured by reference. It is filled only when user_port_choice succeeds, and only
    // then is accept() called.
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, [&] {
        std::string error;
        if (!user_port_choice(user->text().toStdString(), list, ports->currentIndex(), chosen, error)) {
            error_box(app, error, caption);
            return;  // the dialog stays open
        }
        dialog.accept();
    });
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    auto* layout = new QVBoxLayout(&dialog);
    layout->addLayout(form);
    layout->addWidget(buttons);
    // Picking the port that is already saved counts as no change, so the settings are left alone
    // and the caller skips its refresh.
    if (dialog.exec() != QDialog::Accepted || chosen == app.settings.text("PortName")) {
        return false;
    }
    app.settings.set_text("PortName", chosen);
    return true;
}

}  // namespace zk::gui
