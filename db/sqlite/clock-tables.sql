-- The send queue and send history of one clock, in the AFD database. Run against the AFD
-- database file with the clock's idrep in place of IDREP, e.g.
--   sed 's/IDREP/00004004330012345/g' db/sqlite/clock-tables.sql | sqlite3 marvessa_afd.db
-- (The utility creates a clock's AFD table tbafd_IDREP itself on its first visit, and its own
-- tables tbcoletaestado and tbcoletaquarentena on its first collection.)

create table "tbenviorep_IDREP" (
    pis varchar(14) not null primary key,
    enviar char(1) not null default 'S',
    estanorep char(1) not null default 'N',
    repcolaborador char(1),
    filtrorep char(1),
    gruporep char(1)
);

create table "tbhstoperacao_IDREP" (
    idempresa integer,
    pis varchar(14),
    operacao varchar(10),
    datahora datetime,
    retorno varchar(200),
    origem varchar(100)
);
