#include "app/tfmmain.h"

namespace topdata {

void TfmMain::EnviaColaboradores() {}
void TfmMain::CarregaColaborador(const QString&) {}
void TfmMain::RegistraEnvio(const QString&, bool) {}

} // namespace topdata
