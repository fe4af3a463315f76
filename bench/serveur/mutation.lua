-- POST /api/wifi/mutate with a new op_uuid on every request; each wrk thread has its own prefix.
-- The records cycle over 500 ids of "commandes_salle", as a busy dining room would update its bills.
local fils = 0
function setup(thread)
  fils = fils + 1
  thread:set("fil", fils)
end

local compteur = 0
local refus = 0
local jeton = os.getenv("JETON")

function request()
  compteur = compteur + 1
  local op = string.format("%08x-0000-4000-8000-%012x", fil, compteur)
  local corps = string.format(
    '{"type":"upsert","table":"commandes_salle","op_uuid":"%s","record":{"id":"banc-%d","total":%d,"statut":"Ouverte"}}',
    op, compteur % 500, compteur)
  return wrk.format("POST", "/api/wifi/mutate",
    { ["Authorization"] = "Bearer " .. jeton, ["Content-Type"] = "application/json" }, corps)
end

function response(status)
  if status ~= 200 then
    refus = refus + 1
  end
end
