#!/usr/bin/env bash
# Makes speech.flac: about five minutes of synthetic Brazilian Portuguese, 8 kHz mono 16-bit,
# spoken by several voices at several pitches and speeds. The talk-off tests run the digit
# detectors over it and expect no digit at all.
# Usage: tests/data/make_speech.sh   (needs espeak-ng and sox)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

text="Bom dia, aqui fala a central de atendimento. A sua ligação é muito importante para nós.
Por favor, aguarde na linha que em breve um de nossos atendentes irá falar com você.
Ontem choveu muito em São Paulo e o trânsito ficou parado durante horas na marginal.
O jogo de futebol terminou empatado, dois a dois, com um gol no último minuto.
Minha avó fazia pão de queijo todo domingo, e a casa inteira cheirava a café fresco.
Você pode me dizer o número do seu telefone, com o código de área, por favor?
Obrigado pela paciência. Estamos verificando o seu cadastro e já voltamos.
As crianças brincavam na praça enquanto os pais conversavam à sombra das árvores.
O preço da gasolina subiu outra vez, e todo mundo reclama na fila do posto.
Amanhã vou viajar para o Rio de Janeiro, visitar meus primos e passear na praia.
Ei, oi, olá! Alô? Alô, quem fala? Sim, sim, estou ouvindo, pode falar mais alto.
Uuuuu, ééé, aaaa, iiii, oooo: vogais longas e cantadas, como numa música de roda."

i=0
for voice in "pt-br -p 30 -s 160" "pt-br+f2 -p 75 -s 175" "pt-br+m3 -p 50 -s 150" \
            "pt-br+f4 -p 90 -s 170"; do
  # shellcheck disable=SC2086
  espeak-ng -v $voice -w "$tmp/part$i.wav" "$text"
  i=$((i + 1))
done
sox "$tmp"/part*.wav -r 8000 -c 1 -b 16 "$here/speech.flac" norm -3
soxi "$here/speech.flac"
