-- The send queue and send history of one clock, in the AFD schema. Run with the clock's idrep in
-- place of IDREP, e.g.
--   sed 's/IDREP/00004004330012345/g' db/postgresql/clock-tables.sql | psql -d ponto -v ON_ERROR_STOP=1
-- (The utility creates a clock's AFD table tbafd_IDREP itself on its first visit.)

create table "marvessa_afd"."tbenviorep_IDREP" (
    pis varchar(14) not null primary key,
    enviar char(1) not null default 'S',
    estanorep char(1) not null default 'N',
    repcolaborador char(1),
    filtrorep char(1),
    gruporep char(1)
);

create table "marvessa_afd"."tbhstoperacao_IDREP" (
    idempresa integer,
    pis varchar(14),
    operacao varchar(10),
    datahora timestamp(0),
    retorno varchar(200),
    origem varchar(100)
);
