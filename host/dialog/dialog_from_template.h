// A dialog template's controls as the host keeps them: each classified by its class and
// style (push button, check box, edit, list, text, frame, ...) with the style bits it honours.
#pragma once

#include "host/dialog/dialog_model.h"
#include "host/dialog/dialog_template.h"

namespace host {

// The controls of a template, classified; focus on the first control that takes it.
Dialog DialogFromTemplate(const DialogTemplate& t, int number);

}  // namespace host
