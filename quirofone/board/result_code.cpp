/*
 * Maps each result code to a fixed Portuguese text for the user.
 */
#include "quirofone/board/result_code.h"

namespace quirofone::board {

// The switch has no default, so a compiler that checks enum switches can point out a code added
// without a text.
QString describe(ResultCode code) {
    switch (code) {
    case ResultCode::Ok:
        return QStringLiteral("Operação concluída com sucesso");
    case ResultCode::NotStarted:
        return QStringLiteral("A placa não foi inicializada");
    case ResultCode::InvalidPort:
        return QStringLiteral("Porta inexistente");
    case ResultCode::InvalidArgument:
        return QStringLiteral("Parâmetro fora da faixa aceita");
    case ResultCode::ConfigError:
        return QStringLiteral("Erro no arquivo de configuração da placa");
    case ResultCode::SourceError:
        return QStringLiteral("Não foi possível abrir a fonte de linha de uma porta");
    case ResultCode::AlreadyOffHook:
        return QStringLiteral("A porta já está fora do gancho");
    case ResultCode::InvalidBuffer:
        return QStringLiteral("Endereço de buffer inválido");
    case ResultCode::ModemWithoutCallerId:
        return QStringLiteral("O modem não aceitou nenhum comando de identificação de chamadas");
    }
    // Reached by a value outside the enumeration, such as 2 cast from an integer, which gets an
    // empty string.
    return {};
}

} // namespace quirofone::board
